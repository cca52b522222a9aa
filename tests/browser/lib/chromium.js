// Debian's Chromium, headless, for tests: the flags this machine needs (no
// network but the loopback, no background traffic, no GPU) and a fresh
// profile for every start, removed when the browser closes. Set
// PELDA_CHROMIUM to use another binary.
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export const chromiumPath = process.env.PELDA_CHROMIUM || '/usr/bin/chromium';

export const chromiumFlags = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// Starts the browser. `args` adds flags; any other option goes to
// puppeteer.launch (defaultViewport, for one).
export async function launchChromium({ args = [], ...options } = {}) {
  const profile = mkdtempSync(path.join(os.tmpdir(), 'pelda-chromium-'));
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath: chromiumPath,
      headless: true,
      userDataDir: profile,
      args: [...chromiumFlags, ...args],
      ...options,
    });
  } catch (error) {
    rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  // The profile goes once the browser's process has ended and let go of it.
  const removeProfile = () => rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  const child = browser.process();
  if (child && child.exitCode === null) child.once('exit', removeProfile);
  else browser.once('disconnected', removeProfile);
  return browser;
}
