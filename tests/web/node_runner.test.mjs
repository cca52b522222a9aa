// The web edition's WebAssembly under node (build-web/pelda-node.js) against
// the desktop program, both headless, on the same issue with the same
// script: every `cells` and `shot` file, every file the reader writes, the
// console and the exit status must be the same, byte for byte. The free
// memory line is the only console line allowed to differ (a browser's
// memory is not the machine's).
// Environment: PELDA_NATIVE (the desktop program), PELDA_WEB (build-web/),
// PELDA_ISSUES (a folder with pelda.001, its modules and pelda.077).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, describe, test } from 'node:test';

const native = process.env.PELDA_NATIVE;
const web = process.env.PELDA_WEB;
const issues = process.env.PELDA_ISSUES;
assert.ok(native && web && issues, 'PELDA_NATIVE, PELDA_WEB and PELDA_ISSUES must be set');

const work = mkdtempSync(path.join(os.tmpdir(), 'pelda-node-runner-'));
after(() => rmSync(work, { recursive: true, force: true }));

// Each program in a folder of its own, so that the pelda.cfg each keeps
// beside itself is its own.
const nativeDir = path.join(work, 'native-bin');
const webDir = path.join(work, 'web-bin');
mkdirSync(nativeDir);
mkdirSync(webDir);
copyFileSync(native, path.join(nativeDir, 'pelda'));
spawnSync('chmod', ['+x', path.join(nativeDir, 'pelda')]);
for (const name of ['pelda.js', 'pelda.wasm', 'pelda-node.js']) copyFileSync(path.join(web, name), path.join(webDir, name));

const programs = {
  native: [path.join(nativeDir, 'pelda')],
  web: [process.execPath, path.join(webDir, 'pelda-node.js')],
};

function runBoth(name, { files, args, script }) {
  const results = {};
  for (const [which, command] of Object.entries(programs)) {
    const dir = path.join(work, name, which);
    mkdirSync(dir, { recursive: true });
    for (const file of files) copyFileSync(path.join(issues, file), path.join(dir, file));
    writeFileSync(path.join(dir, 'script.txt'), script.join('\n') + '\n');
    const run = spawnSync(command[0], [...command.slice(1), ...args], {
      cwd: dir,
      env: {
        PATH: process.env.PATH,
        HOME: dir,
        XDG_CONFIG_HOME: path.join(dir, 'config'),
        LANG: 'C.UTF-8',
        PELDA_VIDEO: 'headless',
        PELDA_SCRIPT: 'script.txt',
        SDL_AUDIODRIVER: 'dummy',
      },
      input: '',
      timeout: 120000,
    });
    assert.equal(run.error, undefined, `${which}: ${run.error}`);
    const written = {};
    for (const file of readdirSync(dir).sort()) {
      if (file === 'script.txt' || files.includes(file)) continue;
      written[file] = readFileSync(path.join(dir, file));
    }
    results[which] = { status: run.status, stdout: run.stdout, stderr: run.stderr.toString(), written };
  }
  return results;
}

// Compared as bytes (latin1): the triangle is its UTF-8 bytes here.
const freeMemoryLine = /^ \xe2\x96\xba Volna pamet \[\d+kB\]\n/m;

function assertSame(results, expectedFiles) {
  const { native: n, web: w } = results;
  assert.equal(w.status, n.status, `exit status; web stderr: ${w.stderr}`);
  assert.deepEqual(Object.keys(w.written), Object.keys(n.written), 'the files written');
  for (const file of expectedFiles) assert.ok(file in n.written, `the script wrote ${file}`);
  for (const [file, bytes] of Object.entries(n.written)) {
    assert.ok(bytes.equals(w.written[file]), `${file} differs`);
  }
  assert.equal(w.stdout.toString('latin1').replace(freeMemoryLine, ''),
               n.stdout.toString('latin1').replace(freeMemoryLine, ''), 'the console');
}

describe('node runner and desktop program', () => {
  test('the sample issue: contents, a long article scrolled, pictures, the animation, a text save', () => {
    // Each step waits long enough for the reader to take the next one: a
    // click during a fade or a scroll to the end is lost, on both.
    const script = [
      'frames 70', 'cells 01-contents.txt', 'shot 01-contents.png',
      'mouse 6 18', 'click left', 'frames 80', 'cells 02-long.txt',
      'down Down', 'frames 37', 'up Down', 'frames 3', 'shot 03-scrolled.png',
      'press PgDn', 'frames 60', 'press End', 'frames 150', 'cells 04-end.txt', 'shot 04-end.png',
      'press Tab', 'frames 60', 'shot 05-no-status.png', 'press Tab', 'frames 60',
      'click right', 'frames 80', 'cells 06-back.txt',
      'mouse 6 16', 'click left', 'frames 120', 'shot 07-gif.png', 'press Esc', 'frames 120',
      'mouse 6 19', 'click left', 'frames 120', 'shot 08-png.png', 'press Esc', 'frames 120',
      'mouse 6 20', 'click left', 'frames 120', 'shot 09-jpeg.png', 'press Esc', 'frames 120',
      'mouse 6 21', 'click left', 'frames 50', 'shot 10-animation.png', 'frames 400', 'press Esc', 'frames 120',
      'mouse 6 17', 'click left', 'frames 80', 'mouse 25 0', 'click left', 'frames 80', 'cells 11-attachment.txt',
      'click right', 'frames 80', 'cells 12-contents.txt',
      'down Alt', 'press E', 'up Alt', 'frames 5',
      'press Esc', 'frames 100',
    ];
    const results = runBoth('sample', { files: ['pelda.001'], args: ['pelda.001', '-nomidas'], script });
    assertSame(results, ['01-contents.txt', '03-scrolled.png', '07-gif.png', '10-animation.png', 'BEGIN.txt',
                         'PRECTI.TXT']);
    // The steps did what they say (on the desktop program; the other is the same).
    assert.match(results.native.written['02-long.txt'].toString(), /Dlouhý článek/);
    assert.match(results.native.written['06-back.txt'].toString(), /Obsah čísla/);
    assert.match(results.native.written['12-contents.txt'].toString(), /Obsah čísla/);
  });

  test('the sample issue with its playlist: the status line, the menu, switching modules', () => {
    const script = [
      'frames 70', 'shot 01-music.png', 'press F2', 'frames 10', 'cells 02-second.txt',
      'press F12', 'frames 40', 'shot 03-menu.png', 'press Esc', 'frames 40',
      'press F11', 'frames 10', 'cells 04-silent.txt', 'press Esc', 'frames 100',
    ];
    const files = ['pelda.001', 'pelda.lst', 'tune1.mod', 'tune2.mod'];
    const results = runBoth('music', { files, args: ['pelda.001', 'pelda.lst'], script });
    assertSame(results, ['01-music.png', '03-menu.png']);
    // The first start with music ran the configuration, which keeps pelda.cfg beside each program.
    const config = readFileSync(path.join(nativeDir, 'pelda.cfg'));
    assert.ok(config.equals(readFileSync(path.join(webDir, 'pelda.cfg'))), 'pelda.cfg differs');
  });

  test('the issue of tests: every character and colour, damaged pictures, attachments', () => {
    const script = ['frames 70', 'cells 01.txt', 'shot 01.png', 'press PgDn', 'frames 30', 'cells 02.txt',
                    'shot 02.png', 'press End', 'frames 40', 'shot 03.png', 'press Esc', 'frames 100'];
    const results = runBoth('tests', { files: ['pelda.077'], args: ['pelda.077', '-nomidas'], script });
    assertSame(results, ['01.png', '02.png', '03.png']);
  });

  test('-export writes the same files', () => {
    const results = runBoth('export', { files: ['pelda.001'], args: ['pelda.001', '-export'], script: [] });
    assertSame(results, ['pelda.001.txt', 'obrazek.gif', 'obrazpng.png', 'obrazjpg.jpg', 'animace.fli']);
  });

  test('errors end both the same way: a missing issue, a wrong option', () => {
    for (const [name, args] of [['missing', ['pelda.009', '-nomidas']], ['help', ['-?']]]) {
      const results = runBoth(name, { files: [], args, script: [] });
      assertSame(results, []);
      assert.ok(results.native.stdout.length > 0, `${name}: the program said something`);
    }
  });
});
