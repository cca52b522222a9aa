#!/usr/bin/env node
// The web edition's WebAssembly run by node with the headless backend:
//
//   PELDA_SCRIPT=steps.txt node build-web/pelda-node.js pelda.001
//
// takes the same arguments, environment and input script as the desktop
// program run with PELDA_VIDEO=headless, and its `cells` and `shot`
// output, standard output and exit status are the desktop program's. The
// machine's directories appear under their own names, so relative and
// absolute paths mean what they mean to the desktop program.
'use strict';

const fs = require('fs');
const path = require('path');

const here = __dirname;

// Output goes out byte for byte, as the program wrote it.
function byteWriter(fd) {
  let pending = [];
  const flush = () => {
    if (pending.length > 0) {
      fs.writeSync(fd, Buffer.from(pending));
      pending = [];
    }
  };
  const put = (byte) => {
    if (byte === null) return;
    pending.push(byte & 0xFF);
    if (byte === 10 || pending.length >= 4096) flush();
  };
  return { put, flush };
}

function stdinReader() {
  const buffer = Buffer.alloc(1);
  return () => {
    try {
      return fs.readSync(0, buffer, 0, 1, null) === 1 ? buffer[0] : null;
    } catch (error) {
      return null;
    }
  };
}

// The sound system opens Web Audio; node has none, so it gets an output
// that takes nothing, as a machine whose sound card stays silent.
function silentAudio() {
  if (typeof globalThis.AudioContext === 'undefined') {
    globalThis.AudioContext = class {
      constructor() {
        this.sampleRate = 48000;
        this.state = 'running';
        this.destination = {};
        this.currentTime = 0;
      }
      createScriptProcessor() {
        return { connect() {}, disconnect() {}, onaudioprocess: null };
      }
      resume() { return Promise.resolve(); }
      suspend() { return Promise.resolve(); }
      close() { return Promise.resolve(); }
    };
  }
  if (typeof globalThis.navigator === 'undefined') globalThis.navigator = {};
  if (typeof globalThis.document === 'undefined') {
    globalThis.document = { addEventListener() {}, removeEventListener() {}, getElementById() { return null; } };
  }
}

// Every top-level directory of the machine, mounted under its own name.
function mountMachine(FS) {
  const NODEFS = FS.filesystems.NODEFS;
  for (const name of fs.readdirSync('/')) {
    if (['dev', 'proc', 'sys'].includes(name)) continue;
    let stat;
    try {
      stat = fs.statSync('/' + name);
    } catch (error) {
      continue;
    }
    if (!stat.isDirectory()) continue;
    const where = '/' + name;
    try {
      FS.mkdir(where);
    } catch (error) {
      // It exists already (/tmp, /home): the machine's hides it.
    }
    FS.mount(NODEFS, { root: where }, where);
  }
  FS.chdir(process.cwd());
}

function run() {
  silentAudio();
  const stdout = byteWriter(1);
  const stderr = byteWriter(2);
  const flushAll = () => {
    stdout.flush();
    stderr.flush();
  };
  const createPelda = require(path.join(here, 'pelda.js'));
  const options = {
    wasmBinary: fs.readFileSync(path.join(here, 'pelda.wasm')),
    noInitialRun: true,
    // The program's own path: pelda.cfg is looked for beside this runner,
    // as the desktop program looks beside itself.
    thisProgram: path.join(here, 'pelda'),
    preRun: [(module) => {
      module.FS.init(stdinReader(), stdout.put, stderr.put);
      mountMachine(module.FS);
      // The program sees the environment it was given, nothing invented.
      for (const name of Object.keys(module.ENV)) module.ENV[name] = undefined;
      for (const [name, value] of Object.entries(process.env)) module.ENV[name] = value;
      module.ENV.PELDA_VIDEO = 'headless';
      // Its sound goes to Web Audio (here the silent stand-in) whatever
      // driver the desktop program would be told to use.
      delete module.ENV.SDL_AUDIODRIVER;
    }],
    print: () => {},
    printErr: (text) => process.stderr.write(text + '\n'),
    quit: (status) => {
      flushAll();
      process.exit(status);
    },
    onExit: (status) => {
      flushAll();
      process.exit(status);
    },
  };
  createPelda(options).then((module) => {
    const status = module.callMain(process.argv.slice(2));
    flushAll();
    process.exit(typeof status === 'number' ? status : 0);
  }, (error) => {
    process.stderr.write('pelda-node: ' + error + '\n');
    process.exit(1);
  });
}

run();
