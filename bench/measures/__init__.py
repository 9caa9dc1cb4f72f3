"""The measurements of bench/measure.py, one module each, numbered as the
table's items: frame (1), window (2), dos (3), size (4), memory (5),
terminal (6), web (7); common holds what they share."""
