"""What the game shows: the size of its window, its floor and the four kinds of piece."""

SCREEN_W, SCREEN_H = 800, 600
FLOOR_Y = 600

# The four kinds of piece: picture file and the size of the image the game loads it into.
KINDS = {
    "BottomLeft": ("bl.bmp", 122, 133),
    "BottomRight": ("br.bmp", 104, 113),
    "TopLeft": ("tl.bmp", 118, 129),
    "TopRight": ("tr.bmp", 126, 155),
}
PICTURE_FILES = [kind[0] for kind in KINDS.values()]
