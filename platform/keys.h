// SDL key events to the game's key codes.
#pragma once
