// What the web tests share: the machine's own Chromium, headless; one line
// for each check, with the failures counted; and the complaints a page
// makes in the browser's console.
import { createRequire } from 'node:module';
import puppeteer from 'puppeteer-core';

const require = createRequire(import.meta.url);

export function launchChromium() {
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run', '--no-default-browser-check'],
  });
}

let failures = 0;

export function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) ++failures;
}

// A test that could not go on: it counts as a failure.
export function broke(error) {
  console.error(error);
  ++failures;
}

export const exitStatus = () => (failures ? 1 : 0);

// Every console error or warning and every uncaught error of `page`, into
// `complaints`.
export function collectComplaints(page, complaints) {
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warn') complaints.push(`console ${m.type()}: ${m.text()}`);
  });
  page.on('pageerror', (e) => complaints.push(`page error: ${e.message}`));
}

// What a visitor sees of `page` that is not where it should be: any two
// things that overlap (the text of each line, canvases and controls; the
// marks laid over a picture on purpose aside), anything cut off at the
// viewport's edges, and any sideways scrolling. Each box is first clipped
// by whatever clips it. Resolves to a list of faults, in words.
export function layoutFaults(page) {
  return page.evaluate(() => {
    const faults = [];
    const name = (e) => `${e.tagName.toLowerCase()}${e.id ? '#' + e.id : ''}` +
      `${e.className && typeof e.className === 'string' ? '.' + e.className.split(' ')[0] : ''}`;
    const visible = (e) => e.checkVisibility?.({ visibilityProperty: true }) ?? true;
    // Clipped by `from` and what holds it.
    const clip = (from, r) => {
      let { left, top, right, bottom } = r;
      for (let a = from; a; a = a.parentElement) {
        const s = getComputedStyle(a);
        if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
        const c = a.getBoundingClientRect();
        left = Math.max(left, c.left); right = Math.min(right, c.right);
        top = Math.max(top, c.top); bottom = Math.min(bottom, c.bottom);
      }
      return { left, top, right, bottom };
    };
    const items = [];
    const overlay = (e) => e.closest('.mark, .outline');
    for (const e of document.querySelectorAll('body *')) {
      if (!visible(e) || overlay(e) || ['SCRIPT', 'STYLE', 'NOSCRIPT', 'OPTION'].includes(e.tagName)) continue;
      if (['CANVAS', 'BUTTON', 'SELECT', 'INPUT'].includes(e.tagName)) {
        items.push({ element: e, rect: clip(e.parentElement, e.getBoundingClientRect()) });
        continue;
      }
      if (e.closest('button, select')) continue;
      for (const node of e.childNodes) {
        if (node.nodeType !== Node.TEXT_NODE || !node.textContent.trim()) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        for (const r of range.getClientRects()) {
          if (r.width > 0.5 && r.height > 0.5) items.push({ element: e, rect: clip(e, r) });
        }
      }
    }
    const width = document.documentElement.clientWidth;
    for (const { element, rect } of items) {
      if (rect.right - rect.left <= 0.5 || rect.bottom - rect.top <= 0.5) continue;
      if (rect.left < -0.5 || rect.right > width + 0.5)
        faults.push(`${name(element)} cut off at the side (${rect.left.toFixed(1)} to ${rect.right.toFixed(1)})`);
    }
    for (let i = 0; i < items.length; ++i) {
      for (let j = i + 1; j < items.length; ++j) {
        const a = items[i], b = items[j];
        if (a.element === b.element || a.element.contains(b.element) || b.element.contains(a.element)) continue;
        const w = Math.min(a.rect.right, b.rect.right) - Math.max(a.rect.left, b.rect.left);
        const h = Math.min(a.rect.bottom, b.rect.bottom) - Math.max(a.rect.top, b.rect.top);
        if (w > 0.5 && h > 0.5) faults.push(`${name(a.element)} overlaps ${name(b.element)}`);
      }
    }
    const scrolled = document.documentElement.scrollWidth;
    if (scrolled > width) faults.push(`the page scrolls sideways: ${scrolled} wide in ${width}`);
    for (const e of document.querySelectorAll('body *')) {
      const s = getComputedStyle(e);
      if (['auto', 'scroll'].includes(s.overflowX) && e.scrollWidth > e.clientWidth + 1)
        faults.push(`${name(e)} scrolls sideways`);
    }
    return faults;
  });
}

// Text below 4.5:1 and controls below 3:1 against what is behind them, from
// the computed styles (WCAG 2.1's relative luminance): each text its colour
// against the first background behind it, each button, box and list its
// border (or, without one, its background) against its surroundings.
export function contrastFaults(page) {
  return page.evaluate(() => {
    const parse = (c) => {
      const m = c.match(/[\d.]+/g).map(Number);
      return { r: m[0], g: m[1], b: m[2], a: m.length > 3 ? m[3] : 1 };
    };
    const over = (top, under) => ({ r: top.r * top.a + under.r * (1 - top.a), g: top.g * top.a + under.g * (1 - top.a),
      b: top.b * top.a + under.b * (1 - top.a), a: 1 });
    // The colour behind an element: its ancestors' backgrounds, the page's
    // (white when none is set) at the bottom.
    const behind = (e) => {
      const layers = [];
      for (let a = e; a; a = a.parentElement) {
        const c = parse(getComputedStyle(a).backgroundColor);
        if (c.a > 0) layers.push(c);
      }
      return layers.reduceRight((under, top) => over(top, under), { r: 255, g: 255, b: 255, a: 1 });
    };
    const opacity = (e) => {
      let o = 1;
      for (let a = e; a; a = a.parentElement) o *= Number(getComputedStyle(a).opacity);
      return o;
    };
    const luminance = ({ r, g, b }) => {
      const l = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
      return 0.2126 * l(r) + 0.7152 * l(g) + 0.0722 * l(b);
    };
    const ratio = (x, y) => {
      const [a, b] = [luminance(x), luminance(y)].sort((p, q) => q - p);
      return (a + 0.05) / (b + 0.05);
    };
    const name = (e) => `${e.tagName.toLowerCase()}${e.id ? '#' + e.id : ''}`;
    const faults = [];
    for (const e of document.querySelectorAll('body *')) {
      if (!(e.checkVisibility?.({ visibilityProperty: true }) ?? true)) continue;
      const s = getComputedStyle(e);
      const back = behind(e);
      const text = [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
      if (text) {
        const colour = parse(s.color);
        const seen = over({ ...colour, a: colour.a * opacity(e) }, back);
        const r = ratio(seen, back);
        if (r < 4.5) faults.push(`text of ${name(e)}: ${r.toFixed(2)}:1 ("${e.textContent.trim().slice(0, 30)}")`);
      }
      if (['BUTTON', 'SELECT', 'INPUT'].includes(e.tagName)) {
        const around = behind(e.parentElement);
        const bordered = parseFloat(s.borderTopWidth) > 0 && s.borderTopStyle !== 'none';
        const edge = bordered ? parse(s.borderTopColor) : parse(s.backgroundColor);
        const seen = over({ ...edge, a: edge.a * opacity(e) }, around);
        const r = ratio(seen, around);
        if (r < 3) faults.push(`${name(e)} against what is behind it: ${r.toFixed(2)}:1`);
      }
    }
    return faults;
  });
}

// What axe-core (pinned in package.json) finds against WCAG 2.1 A and AA
// on `page` as it is now: one line a violation, with the elements it names.
export async function axeFaults(page) {
  await page.addScriptTag({ path: require.resolve('axe-core/axe.min.js') });
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] } });
    return result.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).slice(0, 4).join(', ')})`);
  });
}
