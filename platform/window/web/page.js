// The page's side of the game, inside the game's module (linked in before the compiled code).
//
// It is what the desktop's system and window are to the game: the files by name (the bytes the
// page hands over in Module.pileworkFiles), standard error (the report's bytes, kept whole), the
// end of the process (Module.pileworkEnded(code, report)), the clock of the pause, and the
// canvas: its input events wait in a queue until the game's next pause takes them
// (window_web.cpp), and the rows a pause changed are put on screen at the next animation frame,
// only the changed rectangle. While there is something to show, the game's sleeps end at
// animation frames too. Options the page may give: pileworkCanvas (the canvas element),
// pileworkFiles ({name: Uint8Array}), pileworkFast (frames without waiting: for tests only).

Module.pileworkPage = (function () {
  const canvas = Module.pileworkCanvas;
  const files = [];           // open files: the bytes, by handle
  const events = [];          // queued input events: [kind, value, value]
  const reportBytes = [];     // everything written to standard error
  let nextWake = 0;           // when the current sleep is due, on performance.now()'s clock
  let lastYield = 0;          // when the page was last given back to the browser
  let context = null;         // the canvas's 2D context
  let source = null;          // the game's canvas pixels: {at: where in its memory, width, height}
  let rectBytes = null;       // the rectangle to show, its rows one after another (RGBA)
  let pending = null;         // the rectangle still to show: [left, top, right, bottom]
  let frameRequested = false;
  let steppingInFrame = false; // the game's frames run inside an animation frame, which shows them
  let shownOnce = false;      // a frame was put on the canvas (the page's timeline marks the first)
  let ended = false;
  let stopped = false;        // another game took the canvas: this one is to end quietly
  let listeners = [];

  // The longest the pause's schedule may fall behind before it starts over from now: a page
  // held up for a moment catches up, and a hidden tab, whose timers the browser slows to one a
  // second or fewer, plays slower instead of hurrying to catch up.
  const CatchUpLimit = 500;
  // While frames run without waiting, how often the browser still gets the page.
  const FastYieldInterval = 16;

  function push(kind, a, b) {
    if (ended) return;
    // A movement that follows a movement still waiting replaces it: the game keeps only the
    // pointer's latest place, and the presses and releases keep their order around it.
    const last = events.length > 0 ? events[events.length - 1] : null;
    if (kind === 1 && last && last[0] === 1) {
      last[1] = a | 0;
      last[2] = b | 0;
      return;
    }
    events.push([kind, a | 0, b | 0]);
  }

  // The pointer's place on the canvas, in canvas pixels, queued as a movement.
  function pushPoint(event) {
    const box = canvas.getBoundingClientRect();
    const x = Math.floor(((event.clientX - box.left) * canvas.width) / box.width);
    const y = Math.floor(((event.clientY - box.top) * canvas.height) / box.height);
    push(1, x, y);
  }

  // The buttons held, as the pointer events' set: main 1, secondary 2, middle 4, back 8 and
  // forward 16, which are the game's own button values.
  let heldButtons = 0;

  // A key as the game's code: Esc, Enter, Backspace and Tab, and a typed character of Latin-1;
  // 0 for any other key.
  function keyCode(event) {
    switch (event.key) {
      case "Escape": return 27;
      case "Enter": return 13;
      case "Backspace": return 8;
      case "Tab": return 9;
    }
    if (event.key.length !== 1 || event.ctrlKey || event.metaKey) return 0;
    const code = event.key.charCodeAt(0);
    return code >= 32 && code < 256 && code !== 127 ? code : 0;
  }

  function activity() {
    push(7, document.activeElement === canvas && document.visibilityState === "visible" ? 1 : 0);
  }

  // The canvas's size in its own pixels: 800 x 600 on the page, the screen's device pixels in
  // full screen. On the page its CSS size is a whole number of device pixels a canvas pixel, so
  // nothing is scaled blurrily: drawn as blocks where that number is more than one. At one, the
  // browser draws the canvas as it is, and its plain filter composes the page at less cost.
  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    if (document.fullscreenElement === canvas) {
      canvas.style.imageRendering = "pixelated";
      const width = Math.round(canvas.clientWidth * ratio);
      const height = Math.round(canvas.clientHeight * ratio);
      if (width !== canvas.width || height !== canvas.height) {
        canvas.width = width;
        canvas.height = height;
        push(8, width, height);
      }
      return;
    }
    // As many device pixels a canvas pixel as make 800 x 600 units of the page (at least one,
    // and fewer where the window is smaller: a phone).
    const room = Math.min((window.innerWidth * ratio) / 800, (window.innerHeight * ratio) / 600);
    const blocks = Math.max(1, Math.min(Math.floor(ratio), Math.floor(room)));
    canvas.style.imageRendering = blocks > 1 ? "pixelated" : "auto";
    canvas.style.width = (800 * blocks) / ratio + "px";
    canvas.style.height = (600 * blocks) / ratio + "px";
    if (canvas.width !== 800 || canvas.height !== 600) {
      canvas.width = 800;
      canvas.height = 600;
      push(8, 800, 600);
    }
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (canvas.requestFullscreen) {
      canvas.requestFullscreen().catch(() => {});
    }
  }

  function listen(target, type, handler, options) {
    target.addEventListener(type, handler, options);
    listeners.push([target, type, handler, options]);
  }

  // Puts the changed rectangle on the canvas: its rows copied out of the game's canvas pixels
  // one after another into bytes the page keeps, and put as an image of the rectangle's size.
  // (A browser may cost by the size of the image put rather than by its dirty part.)
  function present() {
    frameRequested = false;
    if (!pending || !source || stopped) return;
    const left = pending[0];
    const top = pending[1];
    const width = pending[2] - left;
    const height = pending[3] - top;
    pending = null;
    const rowBytes = width * 4;
    const size = rowBytes * height;
    if (!rectBytes || rectBytes.length < size) {
      rectBytes = new Uint8ClampedArray(source.width * source.height * 4);
    }
    const rows = rectBytes.subarray(0, size);
    for (let y = 0; y < height; ++y) {
      const at = source.at + ((top + y) * source.width + left) * 4;
      rows.set(HEAPU8.subarray(at, at + rowBytes), y * rowBytes);
    }
    context.putImageData(new ImageData(rows, width, height), left, top);
    if (!shownOnce) {
      shownOnce = true;
      performance.mark("pilework-first-frame");
    }
    if (Module.pileworkShown) Module.pileworkShown();
  }

  function forgetListeners() {
    for (const entry of listeners) entry[0].removeEventListener(entry[1], entry[2], entry[3]);
    listeners = [];
  }

  return {
    openCanvas() {
      if (!canvas) return 0;
      context = canvas.getContext("2d", { alpha: false });
      if (!context) return 0;
      canvas.tabIndex = 0;
      canvas.style.touchAction = "none";
      // The buttons as the pointer's events give them: a second button pressed while one is
      // held comes as a movement, so every event's set is compared with the last.
      const buttons = (event) => {
        pushPoint(event);
        const now = event.type === "pointercancel" ? 0 : event.buttons & 31;
        for (let bit = 1; bit <= 16; bit <<= 1) {
          if ((now & bit) && !(heldButtons & bit)) push(2, bit);
          if (!(now & bit) && (heldButtons & bit)) push(3, bit);
        }
        heldButtons = now;
      };
      listen(canvas, "pointerdown", (event) => {
        // The focus first: gaining it empties the buttons held, and this one is held now.
        if (document.activeElement !== canvas) canvas.focus();
        canvas.setPointerCapture(event.pointerId);
        buttons(event);
        event.preventDefault();
      });
      listen(canvas, "pointermove", buttons);
      listen(canvas, "pointerup", buttons);
      listen(canvas, "pointercancel", buttons);
      listen(canvas, "pointerleave", () => push(5));
      listen(canvas, "wheel", (event) => {
        push(4, event.deltaY < 0 ? 1 : event.deltaY > 0 ? -1 : 0);
        event.preventDefault();
      }, { passive: false });
      listen(canvas, "contextmenu", (event) => event.preventDefault());
      listen(canvas, "keydown", (event) => {
        if (event.altKey && event.key === "Enter") {
          if (!event.repeat) toggleFullScreen();
          event.preventDefault();
          return;
        }
        const code = keyCode(event);
        if (code === 0) return;
        push(6, code);
        event.preventDefault();
      });
      listen(canvas, "focus", activity);
      listen(canvas, "blur", activity);
      listen(document, "visibilitychange", activity);
      listen(document, "fullscreenchange", fitCanvas);
      listen(window, "resize", fitCanvas);
      fitCanvas();
      canvas.focus();
      activity();
      return 1;
    },

    nextEvent(out) {
      const event = events.shift();
      if (!event) return 0;
      HEAP32.set(event, out >> 2);
      return 1;
    },

    showRows(pixels, width, height, left, top, right, bottom) {
      if (!source || source.at !== pixels || source.width !== width) pending = null;
      source = { at: pixels, width, height };
      pending = pending
        ? [Math.min(pending[0], left), Math.min(pending[1], top),
           Math.max(pending[2], right), Math.max(pending[3], bottom)]
        : [left, top, right, bottom];
      if (!frameRequested && !steppingInFrame) {
        frameRequested = true;
        requestAnimationFrame(present);
      }
    },

    // How the sleep of `milliseconds` that starts now waits, on the pause's schedule, which
    // keeps the frames' period whatever the timers add. While the canvas has changes to show,
    // the browser has an animation frame coming anyway: -3 to wait for the first one at or
    // after the end of the sleep's turn, or -1 for no wait at all when its turn is over already
    // (the frame before came late). Otherwise, how long to wait by the timer, to the end of the
    // sleep's turn. While frames run without waiting: -1 while the browser had the page lately,
    // else 0. And -2 when another game took the canvas.
    sleepFor(milliseconds) {
      if (stopped) return -2;
      const now = performance.now();
      if (Module.pileworkFast) {
        if (now - lastYield < FastYieldInterval) return -1;
        lastYield = now;
        return 0;
      }
      if (now - nextWake > CatchUpLimit) nextWake = now;
      nextWake += milliseconds;
      lastYield = now;
      if (pending) return nextWake > now ? -3 : -1;
      return Math.max(0, Math.round(nextWake - now));
    },

    // The wait of a sleep that answered -3: `wake` resumes the game at the first animation
    // frame at or after the end of the sleep's turn. The frames that are due then run in it, and
    // what they changed is put on the canvas in the same animation frame. So while the picture
    // moves, the game's frames and the page's presents share the browser's one tick instead of
    // waking the page apart; a still picture costs no animation frames.
    waitForFrame(wake) {
      const tick = () => {
        if (!stopped && performance.now() < nextWake) {
          requestAnimationFrame(tick);
          return;
        }
        steppingInFrame = true;
        try {
          wake();
        } finally {
          steppingInFrame = false;
        }
        present();
      };
      requestAnimationFrame(tick);
    },

    openFile(name) {
      const bytes = (Module.pileworkFiles || {})[name];
      if (!bytes) return -1;
      files.push(bytes);
      return files.length - 1;
    },

    fileSize(handle) {
      return files[handle].length;
    },

    readFile(handle, offset, out, size) {
      const bytes = files[handle];
      if (offset + size > bytes.length) return 0;
      HEAPU8.set(bytes.subarray(offset, offset + size), out);
      return 1;
    },

    writeError(bytes) {
      for (const byte of bytes) reportBytes.push(byte);
    },

    // Another game takes the canvas: this one shows nothing more and ends at its next pause.
    stop() {
      stopped = true;
      ended = true;
      forgetListeners();
    },

    end(code) {
      ended = true;
      present();
      // The page then says how the game ended, which full screen would hide.
      // The last frame stays, at the screen's shape.
      if (document.fullscreenElement === canvas) {
        canvas.style.height = (parseFloat(canvas.style.width) * canvas.height) / canvas.width + "px";
        document.exitFullscreen().catch(() => {});
      }
      forgetListeners();
      if (Module.pileworkEnded && !stopped) {
        Module.pileworkEnded(code, new TextDecoder().decode(new Uint8Array(reportBytes)));
      }
    },
  };
})();

// The player's picture, `rgba` (Uint8ClampedArray, four bytes a pixel, upright), cut into the
// four piece files by the game's own fit and cut: {name: Uint8Array}, or null when there is no
// memory for it (a picture without pixels does not decode).
Module.pileworkCut = function (rgba, width, height) {
  const at = Module._malloc(rgba.length);
  if (!at) return null;
  HEAPU8.set(rgba, at);
  const failed = Module._pileworkCutPicture(at, width, height);
  Module._free(at);
  return failed ? null : Module.pileworkFiles;
};
