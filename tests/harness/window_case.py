"""The test case of the window tests: the tests of one class share one virtual desktop and the
pictures, set up once before the first test and torn down after the last."""

import unittest

from harness.desktop import Desktop
from harness.pictures import load_pictures


class WindowTestCase(unittest.TestCase):
    """Gives each test self.desktop, a running Desktop, and self.pictures, the four pictures by
    kind. When the desktop cannot start, none of the class's tests runs and unittest reports
    the reason as an error of the class."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.pictures = load_pictures()
        cls.desktop = cls.enterClassContext(Desktop())
