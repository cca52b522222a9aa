// The web edition's page: loads an issue (and music) into the program's
// memory file system, runs the reader on the canvas, turns the files it
// writes into downloads and keeps pelda.cfg in the browser's storage.
//
// Query: ?issue=URL (default: the sample issue beside the page),
// &music=URL (a module or a .lst playlist), &auto=1 (-auto).
'use strict';

(function () {
  const canvas = document.getElementById('screen');
  const box = document.getElementById('box');
  const consoleView = document.getElementById('console');
  const statusView = document.getElementById('status');
  const fileInput = document.getElementById('file');
  const againButton = document.getElementById('again');
  const context = canvas.getContext('2d', { alpha: false });

  const workDirectory = '/pelda';
  const configName = 'pelda.cfg';
  const configKey = 'pelda.cfg';
  const defaultIssue = 'pelda.001';
  const defaultMusic = 'pelda.lst';
  const moduleExtensions = ['.xm', '.mod', '.s3m'];

  // --- SDL scancodes of the keys, by KeyboardEvent.code --------------------

  const scancodes = (() => {
    const table = {
      Enter: 40, Escape: 41, Backspace: 42, Tab: 43, Space: 44, Minus: 45, Equal: 46,
      BracketLeft: 47, BracketRight: 48, Backslash: 49, Semicolon: 51, Quote: 52, Backquote: 53,
      Comma: 54, Period: 55, Slash: 56, CapsLock: 57, PrintScreen: 70, ScrollLock: 71, Pause: 72,
      Insert: 73, Home: 74, PageUp: 75, Delete: 76, End: 77, PageDown: 78,
      ArrowRight: 79, ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82, NumLock: 83,
      NumpadDivide: 84, NumpadMultiply: 85, NumpadSubtract: 86, NumpadAdd: 87, NumpadEnter: 88,
      NumpadDecimal: 99, IntlBackslash: 100, ContextMenu: 101,
      ControlLeft: 224, ShiftLeft: 225, AltLeft: 226, MetaLeft: 227,
      ControlRight: 228, ShiftRight: 229, AltRight: 230, MetaRight: 231,
    };
    for (let i = 0; i < 26; ++i) table['Key' + String.fromCharCode(65 + i)] = 4 + i;
    for (let i = 1; i <= 9; ++i) table['Digit' + i] = 29 + i;
    table.Digit0 = 39;
    for (let i = 1; i <= 12; ++i) table['F' + i] = 57 + i;
    for (let i = 1; i <= 9; ++i) table['Numpad' + i] = 88 + i;
    table.Numpad0 = 98;
    return table;
  })();

  // Keys the reader acts on, which the browser must then leave alone. The
  // browser keeps the rest (Ctrl+W, Ctrl+T, Ctrl+R, F5 without music...).
  const readerKeys = new Set([
    'Escape', 'Tab', 'Space', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight',
    'PageUp', 'PageDown', 'Home', 'End',
    'KeyW', 'KeyS', 'KeyJ', 'KeyK', 'KeyH', 'KeyA', 'KeyL', 'KeyD',
    'Numpad8', 'Numpad2', 'Numpad4', 'Numpad6', 'Numpad9', 'Numpad3', 'Numpad7', 'Numpad1',
    'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12',
    'AltLeft', 'AltRight', 'PrintScreen',
  ]);
  // With Alt: E saves the article, R shows the credits, Enter switches
  // full screen. With Ctrl: P takes a screenshot. (Ctrl with the arrows,
  // H, A, L and D moves among links only without a mouse, which a page
  // always has.)
  const altKeys = new Set(['KeyE', 'KeyR', 'Enter', 'NumpadEnter']);
  const ctrlKeys = new Set(['KeyP']);

  // --- the screen the program draws on ---------------------------------------

  const events = [];
  let wakeOnInput = null;   // ends the program's resting sleep
  function queueEvent(kind, first, second) {
    events.push([kind, first, second]);
    if (wakeOnInput) wakeOnInput();
  }
  const EVENT = { keyDown: 1, keyUp: 2, pointer: 3, buttonDown: 4, buttonUp: 5, focusLost: 6, closed: 8 };

  // Frame times, for the page's own measurements (see tests/web/).
  const paintLog = { times: new Float64Array(1 << 16), count: 0 };
  window.peldaPaintLog = paintLog;

  let frameMs = 1000 / 60;
  let lastFrameTime = 0;
  let frameWaiters = [];
  let frameRequested = false;

  function onAnimationFrame(time) {
    frameRequested = false;
    if (lastFrameTime > 0) {
      const interval = time - lastFrameTime;
      // A steady estimate of the display's frame, ignoring stalls.
      if (interval > 4 && interval < 50) frameMs += (interval - frameMs) * 0.1;
    }
    lastFrameTime = time;
    const waiting = frameWaiters;
    frameWaiters = [];
    for (const waiter of waiting) waiter();
  }

  function onNextFrame(callback) {
    frameWaiters.push(callback);
    if (!frameRequested) {
      frameRequested = true;
      requestAnimationFrame(onAnimationFrame);
    }
  }

  let frameWidth = 640;
  let frameHeight = 480;
  let running = null;   // the program instance now running

  const screen = {
    open() {
      consoleView.hidden = true;
      canvas.hidden = false;
      canvas.focus();
    },
    close() {},
    // Resolves at the display frame that should show the retrace due at
    // `deadline` (from half a frame before it), or at the deadline where
    // frames do not come (a hidden page).
    sleepToFrame(deadline) {
      return new Promise((resolve) => {
        let done = false;
        let early = 0;
        const finish = () => {
          if (done) return;
          done = true;
          clearTimeout(early);
          clearTimeout(fallback);
          resolve();
        };
        const check = () => {
          if (done) return;
          if (performance.now() >= deadline - frameMs / 2) finish();
          else onNextFrame(check);
        };
        const wait = deadline - performance.now() - frameMs * 1.5;
        if (wait > 0) early = setTimeout(() => onNextFrame(check), wait);
        else onNextFrame(check);
        const fallback = setTimeout(finish, Math.max(0, deadline - performance.now()) + 250);
      });
    },
    // Resolves at the deadline, or as soon as input comes.
    sleep(deadline) {
      return new Promise((resolve) => {
        if (events.length > 0) {
          resolve();
          return;
        }
        const timer = setTimeout(() => {
          wakeOnInput = null;
          resolve();
        }, Math.max(0, deadline - performance.now()));
        wakeOnInput = () => {
          wakeOnInput = null;
          clearTimeout(timer);
          resolve();
        };
      });
    },
    nextEvent() {
      return events.shift();
    },
    paint(rgba, width, height, x, y, w, h) {
      if (width !== frameWidth || height !== frameHeight || canvas.width !== width || canvas.height !== height) {
        frameWidth = width;
        frameHeight = height;
        canvas.width = width;
        canvas.height = height;
        layout();
      }
      const image = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4), width, height);
      context.putImageData(image, 0, 0, x, y, w, h);
      paintLog.times[paintLog.count++ & (paintLog.times.length - 1)] = performance.now();
    },
    toggleFullscreen() {
      if (document.fullscreenElement) document.exitFullscreen();
      else box.requestFullscreen().catch(() => {});
    },
  };

  // The frame at the largest whole multiple of 640x480 that fits the
  // stage, in device pixels so that every emulated pixel is a sharp square;
  // other frame sizes are placed in that box as the desktop window does.
  function layout() {
    // In full screen the box itself fills the screen.
    const area = document.fullscreenElement === box ? box : box.parentElement;
    const ratio = window.devicePixelRatio || 1;
    const availableWidth = Math.max(1, area.clientWidth * ratio);
    const availableHeight = Math.max(1, area.clientHeight * ratio);
    const scale = Math.max(1, Math.floor(Math.min(availableWidth / 640, availableHeight / 480)));
    const boxWidth = 640 * scale;
    const boxHeight = 480 * scale;
    box.style.width = boxWidth / ratio + 'px';
    box.style.height = boxHeight / ratio + 'px';
    let width, height;
    if (frameWidth <= boxWidth && frameHeight <= boxHeight) {
      const multiple = Math.max(1, Math.floor(Math.min(boxWidth / frameWidth, boxHeight / frameHeight)));
      width = frameWidth * multiple;
      height = frameHeight * multiple;
    } else {
      const shrink = Math.min(boxWidth / frameWidth, boxHeight / frameHeight);
      width = Math.floor(frameWidth * shrink);
      height = Math.floor(frameHeight * shrink);
    }
    canvas.style.width = width / ratio + 'px';
    canvas.style.height = height / ratio + 'px';
  }
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  layout();

  // --- input -------------------------------------------------------------------

  function readerUses(event) {
    if (event.ctrlKey && !event.altKey) return ctrlKeys.has(event.code);
    if (event.altKey) return altKeys.has(event.code) || readerKeys.has(event.code);
    if (event.metaKey) return false;
    return readerKeys.has(event.code);
  }

  function keyEvent(event, down) {
    if (!running || event.target === fileInput) return;
    const scancode = scancodes[event.code];
    if (scancode === undefined) return;
    if (readerUses(event)) event.preventDefault();
    if (down && event.repeat) return;
    queueEvent(down ? EVENT.keyDown : EVENT.keyUp, scancode, 0);
  }
  window.addEventListener('keydown', (event) => keyEvent(event, true));
  window.addEventListener('keyup', (event) => keyEvent(event, false));
  window.addEventListener('blur', () => queueEvent(EVENT.focusLost, 0, 0));

  function pointerAt(event) {
    const rect = canvas.getBoundingClientRect();
    if (rect.width <= 0 || rect.height <= 0) return;
    const x = Math.floor((event.clientX - rect.left) * frameWidth / rect.width);
    const y = Math.floor((event.clientY - rect.top) * frameHeight / rect.height);
    queueEvent(EVENT.pointer, Math.min(Math.max(x, 0), frameWidth - 1), Math.min(Math.max(y, 0), frameHeight - 1));
  }
  const buttonOf = { 0: 0, 2: 1, 1: 2 };   // the browser's left, right, middle
  canvas.addEventListener('mousemove', pointerAt);
  canvas.addEventListener('mousedown', (event) => {
    if (!running || buttonOf[event.button] === undefined) return;
    event.preventDefault();
    canvas.focus();
    pointerAt(event);
    queueEvent(EVENT.buttonDown, buttonOf[event.button], 0);
  });
  window.addEventListener('mouseup', (event) => {
    if (!running || buttonOf[event.button] === undefined) return;
    queueEvent(EVENT.buttonUp, buttonOf[event.button], 0);
  });
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  canvas.addEventListener('auxclick', (event) => event.preventDefault());

  // --- files --------------------------------------------------------------------

  // The last part of a name, or nothing for names that point elsewhere.
  function plainName(name) {
    const last = String(name).split(/[\\/:]/).pop();
    return last === '' || last === '.' || last === '..' ? '' : last;
  }

  function extension(name) {
    const dot = name.lastIndexOf('.');
    return dot < 0 ? '' : name.slice(dot).toLowerCase();
  }

  async function fetchBytes(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(url + ': ' + response.status + ' ' + response.statusText);
    return new Uint8Array(await response.arrayBuffer());
  }

  // A module, or a playlist with the modules it names (fetched beside it).
  async function fetchMusic(url) {
    const files = [];
    const name = plainName(new URL(url, location.href).pathname);
    const bytes = await fetchBytes(url);
    files.push([name, bytes]);
    if (extension(name) === '.lst') {
      const lines = new TextDecoder('latin1').decode(bytes).split(/\r?\n/);
      for (const line of lines.slice(0, 64)) {
        const entry = plainName(line.trim());
        if (entry === '' || entry !== line.trim() || !moduleExtensions.includes(extension(entry))) continue;
        try {
          files.push([entry, await fetchBytes(new URL(entry, new URL(url, location.href)).href)]);
        } catch (error) {
          // The program reports a missing module itself.
        }
      }
    }
    return { name, files };
  }

  function download(name, bytes) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  function loadConfig() {
    try {
      const text = localStorage.getItem(configKey);
      return text ? Uint8Array.from(atob(text), (c) => c.charCodeAt(0)) : null;
    } catch (error) {
      return null;
    }
  }

  function storeConfig(bytes) {
    try {
      localStorage.setItem(configKey, btoa(String.fromCharCode(...bytes)));
    } catch (error) {
      // Storage refused (a private window): the next start uses the defaults.
    }
  }

  // Files the program writes into its directory reach the reader as
  // downloads: the text save, attachments, the export, screenshots.
  // pelda.cfg goes to the browser's storage instead; temporary files and
  // the PNG reader's chunk file stay inside. A file is handed over once the
  // program has let go of it (a file that takes its name by a rename is
  // first claimed by an empty one), with what it then holds.
  function watchWrites(FS) {
    const temporary = (name) => /\.tmp(-\d+-[A-Za-z0-9]{6})?$/.test(name) || name.endsWith('.$$$');
    const pending = new Set();
    const handOver = () => {
      for (const path of pending) {
        const name = path.slice(path.lastIndexOf('/') + 1);
        let bytes;
        try {
          bytes = FS.readFile(path);
        } catch (error) {
          continue;   // gone again
        }
        if (name === configName) storeConfig(bytes);
        else download(name, bytes);
      }
      pending.clear();
    };
    const written = (path) => {
      const dot = path.lastIndexOf('/');
      if (path.slice(0, dot) !== workDirectory || temporary(path.slice(dot + 1))) return;
      if (pending.size === 0) setTimeout(handOver, 0);
      pending.add(path);
    };
    const close = FS.close;
    FS.close = function (stream) {
      const path = stream.path;
      const writing = (stream.flags & 3) !== 0;
      const result = close.apply(this, arguments);
      if (writing && path) written(path);
      return result;
    };
    const rename = FS.rename;
    FS.rename = function (from, to) {
      const result = rename.apply(this, arguments);
      written(FS.lookupPath(to).path);
      return result;
    };
  }

  // --- the console and the exit screen --------------------------------------------

  const ansiToVga = [0, 4, 2, 6, 1, 5, 3, 7];
  const vgaColours = ['#000', '#00a', '#0a0', '#0aa', '#a00', '#a0a', '#a50', '#aaa',
                      '#555', '#55f', '#5f5', '#5ff', '#f55', '#f5f', '#ff5', '#fff'];
  let consoleText = '';

  function escapeHtml(text) {
    return text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
  }

  // The program's console in colour: its SGR sequences as spans.
  function consoleHtml(text) {
    let html = '';
    let open = false;
    const parts = text.split(/\x1b\[([0-9;]*)m/);
    for (let i = 0; i < parts.length; ++i) {
      if (i % 2 === 0) {
        html += escapeHtml(parts[i].replace(/\x1b\[[0-9;]*[A-Za-z]/g, ''));
        continue;
      }
      if (open) html += '</span>';
      open = false;
      let foreground = -1, background = -1;
      for (const code of parts[i].split(';').map(Number)) {
        if (code >= 30 && code <= 37) foreground = ansiToVga[code - 30];
        else if (code >= 90 && code <= 97) foreground = ansiToVga[code - 90] + 8;
        else if (code >= 40 && code <= 47) background = ansiToVga[code - 40];
      }
      if (foreground >= 0 || background >= 0) {
        html += '<span style="color:' + vgaColours[foreground < 0 ? 7 : foreground] +
                ';background:' + vgaColours[background < 0 ? 0 : background] + '">';
        open = true;
      }
    }
    return html + (open ? '</span>' : '');
  }

  function print(text) {
    consoleText += text + '\n';
    console.log(text);
  }

  function showConsole() {
    consoleView.innerHTML = consoleHtml(consoleText);
    consoleView.hidden = false;
    canvas.hidden = true;
  }

  function setStatus(text) {
    statusView.textContent = text;
  }

  // --- running the program -----------------------------------------------------------

  let nextStart = null;   // what to open once the running program has ended

  async function start(issue, music) {
    consoleText = '';
    events.length = 0;
    againButton.hidden = true;
    setStatus('Nahravam ' + issue.name + '\u2026');
    const args = [issue.name];
    if (music) args.push(music.name);
    const params = new URLSearchParams(location.search);
    if (params.get('auto') === '1') args.push('-auto');
    const config = loadConfig();
    const instance = { args };
    running = instance;
    const module = await createPelda({
      peldaScreen: screen,
      thisProgram: workDirectory + '/pelda',
      noInitialRun: true,
      print,
      printErr: (text) => console.warn(text),
      preRun: [(m) => {
        m.FS.mkdir(workDirectory);
        m.FS.chdir(workDirectory);
        m.FS.writeFile(issue.name, issue.bytes);
        for (const [name, bytes] of music ? music.files : []) m.FS.writeFile(name, bytes);
        if (config) m.FS.writeFile(configName, config);
        watchWrites(m.FS);
      }],
      onExit: () => finished(instance),
    });
    instance.module = module;
    setStatus(issue.name + (music ? ' \u2022 ' + music.name + ' (hudba po prvni klavese)' : ''));
    try {
      module.callMain(args);
    } catch (error) {
      if (!(error && error.name === 'ExitStatus')) {
        console.error(error);
        setStatus('Chyba: ' + error);
      }
    }
  }

  function finished(instance) {
    if (running !== instance) return;
    running = null;
    const audio = instance.module && instance.module.SDL2 && instance.module.SDL2.audioContext;
    if (audio) audio.close().catch(() => {});
    if (nextStart) {
      const pending = nextStart;
      nextStart = null;
      pending();
      return;
    }
    showConsole();
    setStatus('Konec cteni.');
    againButton.hidden = false;
  }

  // Another issue: the running reader ends the orderly way first.
  function open(issue, music) {
    const go = () => start(issue, music).catch(failed);
    if (running) {
      nextStart = go;
      queueEvent(EVENT.closed, 0, 0);
    } else {
      go();
    }
  }

  function failed(error) {
    running = null;
    console.error(error);
    setStatus('Chyba: ' + error.message);
  }

  async function openFromQuery() {
    const params = new URLSearchParams(location.search);
    const issueUrl = params.get('issue') || defaultIssue;
    const musicUrl = params.get('music') || (params.get('issue') ? '' : defaultMusic);
    const issue = { name: plainName(new URL(issueUrl, location.href).pathname) || defaultIssue,
                    bytes: await fetchBytes(issueUrl) };
    const music = musicUrl ? await fetchMusic(musicUrl) : null;
    open(issue, music);
  }

  async function openLocal(file) {
    const issue = { name: plainName(file.name) || defaultIssue, bytes: new Uint8Array(await file.arrayBuffer()) };
    open(issue, null);
  }

  fileInput.addEventListener('change', () => {
    if (fileInput.files.length > 0) openLocal(fileInput.files[0]).catch(failed);
    fileInput.value = '';
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (file) openLocal(file).catch(failed);
  });
  againButton.addEventListener('click', () => openFromQuery().catch(failed));
  // The program's end unwinds it by an exception, which may surface from a
  // resumed wait; it is no error.
  // So does a resume of the music that the last key asked for, when the
  // program's end closes the music first.
  window.addEventListener('unhandledrejection', (event) => {
    const reason = event.reason;
    if (reason && (reason.name === 'ExitStatus' ||
                   (reason.name === 'InvalidStateError' && /AudioContext closed/.test(reason.message)))) {
      event.preventDefault();
    }
  });
  window.addEventListener('error', (event) => {
    if (event.error && event.error.name === 'ExitStatus') event.preventDefault();
  });

  openFromQuery().catch(failed);
})();
