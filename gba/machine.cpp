// The GBA machine's life cycle (filled in by the GBA core work).
