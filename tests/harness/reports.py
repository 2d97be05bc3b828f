"""The failure reports the game writes on standard error, built from their parts."""

# Each code the game raises, with the text its report shows in brackets.
TEXTS = {
    1: "illegal function call",
    2: "file not found",
    3: "file I/O error",
    6: "out of bounds array access",
    7: "null pointer access",
    9: '"interrupted" signal',
    10: '"illegal instruction" signal',
    11: '"floating point error" signal',
    12: '"segmentation violation" signal',
    13: '"termination request" signal',
    14: '"abnormal termination" signal',
}

# Where the game's own failures happen, as the report names it.
IN_THE_GAME = "Pilework::()"


def report(code, site=None, place=IN_THE_GAME):
    """The bytes of the report of failure `code` at check site `site` ("at line"; None for none)
    in `place` ("of" after a site, else "in"; None for a thread that never set a context)."""
    text = f"\r\nAborting due to runtime error {code} ({TEXTS[code]})"
    if site is not None:
        text += f" at line {site}"
    if place is not None:
        text += f" {'of' if site is not None else 'in'} {place}"
    return (text + "\r\n\r\n").encode()
