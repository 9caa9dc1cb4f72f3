// octa's MP4 in the machine's own Chromium, headless, as a visitor's
// browser plays it: a <video> element reports the duration and size, and a
// frame drawn from it onto a canvas is the model's frame, within 40 dB at
// the blocks' centres.
//
//   node test_video.mjs OCTA MODEL_FRAMES
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { broke, check, collectComplaints, exitStatus, launchChromium } from './browser.mjs';

const [octa, modelFrames] = process.argv.slice(2);
if (!octa || !modelFrames) {
  console.error('usage: node test_video.mjs OCTA MODEL_FRAMES');
  process.exit(2);
}

const frameSeconds = 1796 / 125875;  // 800 x 449 dots at 25.175 MHz
const frames = 90;
const shown = 45;  // the frame drawn and compared

// The model's frame `n` as 320x200 RGB.
function modelFrame(n) {
  const data = execFileSync(modelFrames, [String(frames), String(n)], { maxBuffer: 64 << 20 });
  const rgb = new Uint8Array(64000 * 3);
  for (let i = 0; i < 64000; ++i)
    for (let c = 0; c < 3; ++c) rgb[3 * i + c] = data[64000 + 3 * data[i] + c];
  return rgb;
}

// The page and the video from 127.0.0.1 (a canvas a file:// video is drawn
// on can't be read back), with byte ranges, as a web server sends them.
function serve(files) {
  const server = createServer((request, response) => {
    const file = files[new URL(request.url, 'http://x').pathname];
    if (!file) return response.writeHead(404).end();
    const range = /^bytes=(\d+)-(\d*)$/.exec(request.headers.range ?? '');
    const headers = { 'Content-Type': file.type, 'Accept-Ranges': 'bytes' };
    if (!range) return response.writeHead(200, headers).end(file.data);
    const start = Number(range[1]), end = range[2] ? Number(range[2]) : file.data.length - 1;
    response.writeHead(206, { ...headers, 'Content-Range': `bytes ${start}-${end}/${file.data.length}` })
      .end(file.data.subarray(start, end + 1));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const dir = mkdtempSync(join(tmpdir(), 'octa-video-'));
const browser = await launchChromium();
let server;
try {
  execFileSync(octa, ['--record', join(dir, 'cycle.mp4'), '--frames', String(frames)]);
  server = await serve({
    '/': { type: 'text/html', data: Buffer.from('<!doctype html><link rel="icon" href="data:,"><video src="cycle.mp4" muted preload="auto"></video>' +
      '<canvas width="1600" height="1200"></canvas>') },
    '/cycle.mp4': { type: 'video/mp4', data: readFileSync(join(dir, 'cycle.mp4')) },
  });
  const page = await browser.newPage();
  const complaints = [];
  collectComplaints(page, complaints);
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  const meta = await page.evaluate(() => new Promise((resolve) => {
    const v = document.querySelector('video');
    const done = () => resolve({ duration: v.duration, width: v.videoWidth, height: v.videoHeight,
      error: v.error ? v.error.code : 0 });
    if (v.readyState >= 1) done();
    v.addEventListener('loadedmetadata', done);
    v.addEventListener('error', done);
  }));
  check(meta.error === 0, `the MP4 plays (media error ${meta.error})`);
  check(meta.width === 1600 && meta.height === 1200, `the video is 1600x1200 (${meta.width}x${meta.height})`);
  check(Math.abs(meta.duration - frames * frameSeconds) < frameSeconds,
    `it lasts ${frames} display frames, ${(frames * frameSeconds).toFixed(4)} s (${meta.duration} s)`);

  // Halfway through frame `shown`, drawn as the browser decodes it.
  const pixels = await page.evaluate((at) => new Promise((resolve) => {
    const v = document.querySelector('video');
    v.addEventListener('seeked', () => {
      const g = document.querySelector('canvas').getContext('2d', { willReadFrequently: true });
      g.drawImage(v, 0, 0);
      // The centre of each 5x6 block.
      const all = g.getImageData(0, 0, 1600, 1200).data;
      const centres = [];
      for (let j = 0; j < 200; ++j)
        for (let i = 0; i < 320; ++i) {
          const at = 4 * ((6 * j + 3) * 1600 + 5 * i + 2);
          centres.push(all[at], all[at + 1], all[at + 2]);
        }
      resolve(centres);
    }, { once: true });
    v.currentTime = at;
  }), (shown + 0.5) * frameSeconds);
  const want = modelFrame(shown);
  let error = 0;
  for (let i = 0; i < 192000; ++i) error += (pixels[i] - want[i]) ** 2;
  const psnr = 10 * Math.log10(255 ** 2 * 192000 / Math.max(error, 1e-9));
  check(psnr >= 40, `frame ${shown} as Chromium draws it is within 40 dB of the model's (${psnr.toFixed(1)} dB)`);
  check(complaints.length === 0, `no complaints in the console (${complaints.join('; ')})`);
} catch (e) {
  broke(e);
} finally {
  await browser.close();
  server?.close();
  rmSync(dir, { recursive: true, force: true });
}
process.exit(exitStatus());
