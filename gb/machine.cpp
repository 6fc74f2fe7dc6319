// The GB machine's life cycle (filled in by the GB core work).
