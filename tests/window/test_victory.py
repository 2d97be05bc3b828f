"""The scripted player: wins the real game with real pointer events, then checks the victory
line and how the game ends.

It finds the pieces by their pictures in the window, carries them into the assembled
arrangement and checks each carry by looking again, so it depends on no timing. The
arrangement it builds is one that the falling rules keep still:

- a BottomRight lying on the floor (y 487) is the base, at x_b;
- a BottomLeft lies on the floor 124 px to its left, clear of it (a BottomLeft touching it
  would, being taller, be lifted onto it);
- a TopRight, taller than the BottomRight, lies on top of it at x_b (y 332) and stays there for
  good; it stays clear of the BottomLeft, which would otherwise hold it up;
- last, a TopLeft is let go 118 px left of the TopRight, exactly on top of the BottomLeft: the
  four tests hold in the frame of the release and the game is won at once.

With PILEWORK_SCREENSHOT naming a file, the victory is saved there as a PNG.
"""

import os
import time
import unittest

from harness.checks import Failure, check, wait_until
from harness.field import FLOOR_Y, KINDS, SCREEN_H, SCREEN_W
from harness.finder import find_pieces
from harness.game import POLL_SETTLE, Game
from harness.shots import write_png
from harness.window_case import WindowTestCase

BOTTOM_GAP = 124  # x_b - x_a: within 102..142 and more than the BottomLeft's width of 122
TOP_OFFSET = 118  # x_d - x_c
# Bases around which pieces in the way can be cleared: pieces dumped at either edge of the
# window lie clear of the BottomLeft's and the TopRight's stretches.
CLEARABLE = (250, 546)
PROBE = 12  # px the pointer lifts a pressed piece by, to see which piece it holds
PLAY_TIME = 150  # seconds the player may take, the wait for the pieces included


def floor_y(kind):
    return FLOOR_Y - KINDS[kind][2]


def height(kind):
    return KINDS[kind][2]


def spot(piece):
    return (piece.kind, piece.x, piece.y)


def overlaps(piece, x, width):
    """Whether the piece's span meets the span of the given width at x, with a pixel to spare
    for the rounding of positions to whole pixels."""
    return not (piece.x + piece.width < x - 1 or piece.x > x + width + 1)


class Player:
    """Looks at the window, picks pieces up and carries them, one move at a time."""

    def __init__(self, game, pictures):
        self.game = game
        self.pictures = pictures
        self.shot = None
        self.pieces = []
        self.before = []
        self.log = []
        self.arrangement = []  # where the four pieces stood when the last one was let go
        self.keep = set()  # spots of the pieces already in place, never to be dumped
        self.no_use = set()  # points where a press lifted nothing that could be told
        self.tried = set()  # spots of pieces that could not be carried

    def note(self, text):
        self.log.append(text)

    def look(self):
        self.before = self.pieces
        self.shot = self.game.capture()
        self.pieces = find_pieces(self.shot, self.pictures)
        return self.pieces

    def resting(self, kind):
        """Pieces of the kind that have not moved since the look before, best shown first."""
        still = {spot(p) for p in self.before}
        return sorted((p for p in self.pieces if p.kind == kind and spot(p) in still),
                      key=lambda p: -p.shown)

    def wait_at(self, kind, x, y, timeout=3.0):
        try:
            wait_until(lambda: (kind, x, y) in {spot(p) for p in self.look()}, timeout,
                       f"{kind} at ({x}, {y})")
            return True
        except Failure:
            return False

    def grab_points(self, piece):
        """Points to press on, best first: inside the piece where its picture shows, outside
        every other piece seen, most central first."""
        picture = self.pictures[piece.kind]
        others = [p for p in self.pieces if spot(p) != spot(piece)]
        points = []
        for r in range(3, piece.height - 2, 4):
            for c in range(3, piece.width - 2, 4):
                px, py = piece.x + c, piece.y + r
                if not (0 <= px < SCREEN_W and 2 * PROBE <= py < SCREEN_H):
                    continue
                if not picture.opaque[r][c] or (
                        self.shot.row(py, px, px + 1) != picture.rows[r][c * 3:c * 3 + 3]):
                    continue
                if any(o.contains(px, py, margin=2) for o in others):
                    continue
                if (px // 8, py // 8) in self.no_use:
                    continue
                points.append((abs(c - piece.width / 2) + abs(r - piece.height / 2), px, py))
        return [(px, py) for _, px, py in sorted(points)]

    def pick_up(self, px, py):
        """Presses at (px, py) and lifts what it holds; returns the held piece as seen now, with
        the pointer at (px, py - 2 * PROBE), or None with the button released.

        A press takes the earliest spawned piece under the pointer, which may be another than
        the one shown there, even one hidden beneath it: the piece that rises with the pointer
        is the one held."""
        self.look()
        self.game.press_at(px, py)
        for lift in (1, 2):
            earlier = {spot(p) for p in self.pieces}
            self.game.move_to(px, py - lift * PROBE)
            deadline = time.monotonic() + 1.0
            while time.monotonic() < deadline:
                risen = [p for p in self.look() if (p.kind, p.x, p.y + PROBE) in earlier
                         and spot(p) not in earlier]
                if len(risen) == 1 and lift == 2:
                    return risen[0]
                if len(risen) == 1:
                    break
        self.game.release(1)
        self.no_use.add((px // 8, py // 8))
        self.note(f"pressing ({px}, {py}) lifted nothing that could be told")
        return None

    def put(self, held, pointer, target, verify=True):
        """Moves the held piece so that its corner is at target and lets it go there; True
        when it was seen there while held."""
        tx, ty = target
        to = (pointer[0] + tx - held.x, pointer[1] + ty - held.y)
        if not (0 <= to[0] < SCREEN_W and 0 <= to[1] < SCREEN_H):
            self.game.release(1)
            self.note(f"{held} cannot be carried to {target} with the pointer in the window")
            return False
        self.game.move_to(*to)
        if verify:
            there = self.wait_at(held.kind, tx, ty)
        else:
            time.sleep(POLL_SETTLE)
            there = True
        self.game.release(1)
        self.note(f"carried {held} to {target}" + ("" if there else ", not seen there"))
        return there

    def carry(self, piece, target):
        """Carries a seen piece to target and lets it go; True when it got there."""
        for px, py in self.grab_points(piece)[:2]:
            held = self.pick_up(px, py)
            if held is None:
                continue
            pointer = (px, py - 2 * PROBE)
            if held.kind != piece.kind or abs(held.x - piece.x) > 1:
                self.note(f"pressing ({px}, {py}) picked up {held}, not {piece}")
                self.dump(held, pointer)
                return False
            return self.put(held, pointer, target)
        self.note(f"no point to pick up {piece} by")
        return False

    def dump(self, held, pointer):
        """Carries the held piece to the nearer edge of the window, as far out as the pointer
        allows, and lets it go there, out of the way. A piece already in place is let go
        where it is instead: it falls back."""
        if (held.kind, held.x, held.y + 2 * PROBE) in self.keep:
            self.game.release(1)
            return
        offset = pointer[0] - held.x
        if held.x + held.width / 2 < SCREEN_W / 2:
            x = 1 - offset
        else:
            x = SCREEN_W - 2 - offset
        # Mostly outside, too little of it shows to be found: it is not looked for there.
        self.put(held, pointer, (x, held.y), verify=False)

    # --- The arrangement --------------------------------------------------------------------

    def arranged(self, b):
        """The pieces already in their places around the base b, by kind."""
        placed = {"BottomRight": b}
        for p in self.pieces:
            if p.kind == "BottomLeft" and p.x == b.x - BOTTOM_GAP and p.y == floor_y(p.kind):
                placed["BottomLeft"] = p
            if p.kind == "TopRight" and p.x == b.x and 135 <= b.y - p.y <= 175:
                placed["TopRight"] = p
        return placed

    def in_the_way(self, x_b, placed):
        """The pieces that would hold up a piece still to be placed around a base at x_b: on
        the BottomLeft's stretch of floor, a piece whose top edge is below the BottomLeft's
        would lift it; over the base, a piece whose top edge lies between the TopRight's and
        the base's would lift the TopRight. Pieces higher up do not matter: only a piece
        that moves is lifted, and the TopLeft wins in the frame it is let go."""
        keep = {spot(p) for p in placed.values()}
        base_y = floor_y("BottomRight")
        way = []
        for p in self.pieces:
            if spot(p) in keep:
                continue
            if "BottomLeft" not in placed and p.y > floor_y("BottomLeft") and overlaps(
                    p, x_b - BOTTOM_GAP, KINDS["BottomLeft"][1]):
                way.append(p)
            elif "TopRight" not in placed and base_y - height("TopRight") < p.y < base_y \
                    and overlaps(p, x_b, KINDS["TopRight"][1]):
                way.append(p)
        return way

    def choose_base(self):
        """The BottomRight on the floor with the fewest pieces in the way, if those can be
        cleared; otherwise a place on the floor to carry one to."""
        usable = []
        for b in self.pieces:
            if b.kind != "BottomRight" or b.y != floor_y(b.kind):
                continue
            if not BOTTOM_GAP <= b.x <= SCREEN_W - KINDS["TopRight"][1]:
                continue
            blocking = len(self.in_the_way(b.x, self.arranged(b)))
            if blocking == 0 or CLEARABLE[0] <= b.x <= CLEARABLE[1]:
                usable.append((blocking, b.x, b))
        if usable:
            return min(usable, key=lambda u: u[:2])[2], None
        # No base yet: the clearable place with the fewest pieces in the way.
        places = [(len(self.in_the_way(x, {})), x)
                  for x in range(CLEARABLE[0], CLEARABLE[1] + 1, 8)]
        return None, min(places)[1]

    def step(self):
        """Makes one move towards the win; returns the victory capture once it is won."""
        self.look()
        self.look()
        b, place = self.choose_base()
        if b is None:
            for br in self.resting("BottomRight"):
                self.carry(br, (place, floor_y("BottomRight")))
                return None
            self.note("no BottomRight at rest to make a base of")
            return None
        placed = self.arranged(b)
        self.keep = {spot(p) for p in placed.values()}
        blocking = self.in_the_way(b.x, placed)
        if blocking:
            self.clear(blocking)
            return None
        if "BottomLeft" not in placed:
            self.bring("BottomLeft", (b.x - BOTTOM_GAP, floor_y("BottomLeft")), placed)
            return None
        if "TopRight" not in placed:
            self.bring("TopRight", (b.x, b.y - height("TopRight")), placed)
            return None
        a, d = placed["BottomLeft"], placed["TopRight"]
        target = (d.x - TOP_OFFSET, a.y - height("TopLeft"))
        if self.bring("TopLeft", target, placed):
            self.arrangement = [spot(a), spot(b), spot(d), ("TopLeft",) + target]
            return self.wait_for_victory()
        return None

    def bring(self, kind, target, placed):
        """Carries a piece of the kind, at rest and not yet in place, to target."""
        taken = {spot(p) for p in placed.values()}
        for p in self.resting(kind):
            if spot(p) not in taken and spot(p) not in self.tried and self.grab_points(p):
                if self.carry(p, target):
                    return True
                self.tried.add(spot(p))
                return False
        self.note(f"no {kind} at rest to pick up alone")
        time.sleep(0.2)
        return False

    def clear(self, blocking):
        """Takes one of the pieces in the way to an edge: the highest one that can be pressed
        on alone, else whatever a press on the highest lifts, which is in the way too unless
        it is in place already."""
        blocking = sorted(blocking, key=lambda p: p.y)
        for piece in blocking:
            points = self.grab_points(piece)
            if points:
                break
        else:
            piece = blocking[0]
            points = [(piece.x + piece.width // 2, max(piece.y + piece.height // 2, 2 * PROBE))]
        px, py = points[0]
        held = self.pick_up(px, py)
        if held:
            self.note(f"clearing {piece}: holding {held}")
            self.dump(held, (px, py - 2 * PROBE))

    def play(self, deadline):
        """Builds the arrangement; returns the capture that shows the victory line."""
        while time.monotonic() < deadline:
            shot = self.step()
            if shot:
                return shot
        raise Failure("no victory in time; last moves: " + "; ".join(self.log[-12:]))

    def wait_for_victory(self, timeout=3.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            shot = self.game.capture()
            if band_cells(shot):
                return shot
            time.sleep(0.05)
        self.note("no victory line after the last piece was let go")
        return None


def band_cells(shot):
    """The 8 x 8 cells of a text line at the top-left corner, each as its white/black pattern:
    the cells in a row whose pixels are all pure white or pure black, without the trailing
    blank ones. Empty when the first cell holds no glyph."""
    cells = []
    for k in range(shot.width // 8):
        pattern = []
        for y in range(8):
            for px in range(8):
                pixel = shot.pixel(8 * k + px, y)
                if pixel not in ((0, 0, 0), (255, 255, 255)):
                    pattern = None
                    break
                pattern.append(pixel == (255, 255, 255))
            if pattern is None:
                break
        if pattern is None:
            break
        cells.append(tuple(pattern))
    while cells and not any(cells[-1]):
        cells.pop()
    return cells if cells and any(cells[0]) else []


def check_victory_line(cells):
    """The line must read "HO SNAP YOU WON IN <n> FRAMES!!!": a glyph per character, spaces
    blank, equal characters drawn alike and different ones differently."""
    digits = len(cells) - len("HO SNAP YOU WON IN  FRAMES!!!")
    check(4 <= digits <= 5, f"the victory line has {len(cells)} cells; a win after frame 1400 "
          "needs 33 or 34")
    text = "HO SNAP YOU WON IN " + "#" * digits + " FRAMES!!!"
    glyphs = {}
    for k, (char, cell) in enumerate(zip(text, cells)):
        if char == "#":
            check(any(cell), f"cell {k}, a digit of the frame number, is blank")
            continue
        check(any(cell) == (char != " "), f"cell {k} ({char!r}) is {'' if any(cell) else 'not '}"
              "blank")
        glyphs.setdefault(char, cell)
        check(glyphs[char] == cell, f"cell {k} ({char!r}) differs from the earlier {char!r}")
    check(len(set(glyphs.values())) == len(glyphs),
          "two different characters of the line look alike")


class VictoryTest(WindowTestCase):
    def test_scripted_player_wins(self):
        with Game(self.desktop) as game:
            game.find_window()
            game.focus()
            game.move_to(SCREEN_W - 10, 10)
            player = Player(game, self.pictures)
            deadline = game.started + PLAY_TIME

            def all_kinds_resting():
                player.look()
                return all(player.resting(kind) for kind in KINDS)
            # The first BottomLeft comes in frame 1400.
            wait_until(all_kinds_resting, PLAY_TIME, "a piece of every kind at rest", interval=0.2)
            shot = player.play(deadline)
            cells = band_cells(shot)
            check_victory_line(cells)
            if os.environ.get("PILEWORK_SCREENSHOT"):
                write_png(os.environ["PILEWORK_SCREENSHOT"], shot)
            # Below the line the last frame stays: the four pieces as they were assembled.
            shown = {(p.kind, p.x, p.y) for p in find_pieces(shot, self.pictures)}
            for where in player.arrangement:
                check(where in shown, f"{where} is not shown under the victory line; shown: "
                      f"{sorted(shown)}")
            # A click does not end the wait; a key does.
            game.press_at(400, 300)
            game.release(1)
            time.sleep(1.0)  # the wait looks for a key every 50 ms
            check(game.running(), f"a mouse click ended the game: {game.describe_end()}")
            check(band_cells(game.capture()) == cells, "the victory line changed after the click")
            game.keys("space")
            game.expect_clean_end(timeout=5)


if __name__ == "__main__":
    unittest.main(verbosity=2)
