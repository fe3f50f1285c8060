// Differential test: feeds the same URL inputs to url_probe (our parser) and
// to Node.js's built-in URL, and compares the parts one by one.
//
//   node differential.mjs <url_probe> <expected_differences.txt> <urltestdata.json>
//
// The corpus is the shared conformance inputs, a hand-picked list and
// mutations of tricky URLs generated with a fixed seed, so every run sees
// the same inputs. Every disagreement must be listed in the expected
// differences file with its reason; an unlisted one fails the test, and so
// does a listed one that no longer occurs.
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

const args = process.argv.slice(2);
// --suggest prints, for each unlisted disagreement, a line for the expected
// differences file with a guessed reason, to be checked by hand.
const suggest = args[0] === '--suggest';
if (suggest) args.shift();
const [probePath, expectedPath, wptPath] = args;
if (!probePath || !expectedPath || !wptPath) {
  console.error('usage: differential.mjs [--suggest] <url_probe> <expected_differences.txt> <urltestdata.json>');
  process.exit(2);
}

const FIELDS = ['href', 'protocol', 'username', 'password', 'host', 'hostname',
  'port', 'pathname', 'search', 'hash'];

// mulberry32: small, fast and the same on every machine.
function makeRandom(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6D2B79F5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const SEED = 0x0C0FFEE5;
const GENERATED = 4500;
const random = makeRandom(SEED);
const int = (n) => Math.floor(random() * n);
const pick = (list) => list[int(list.length)];

const BASES = [
  'https://www.murravine.app/journal/today?d=1#top',
  'https://www.murravine.app',
  'http://example.com/a/b/c',
  'file:///C:/dir/file',
  'file://host/share/dir/',
  'quarn://localhost/index.html',
  'murravine://auth-callback/x?code=1',
  'sc://h/p/q',
  'about:blank',
  'data:text/plain,base',
];

// URLs whose parts sit on the parser's edges; the mutations start here.
const SEEDS = [
  'https://www.murravine.app/journal?x=1#y',
  'https://user:pass@murravine.app:8443/a/b/../c',
  'HTTPS://WWW.MURRAVINE.APP:443/',
  'https://murravine.app./x',
  'http://example.com/%2e%2E/./a/%2e/b',
  'http://192.168.0.1/',
  'http://0x7f.0.0.1/',
  'http://0177.0.0.01/',
  'http://4294967295/',
  'http://1.2.3/',
  'http://0x100000000/',
  'http://1.2.3.08/',
  'http://09.1/',
  'http://a.b.0x/',
  'http://[::1]/',
  'http://[1:2:3:4:5:6:7:8]:8080/',
  'http://[::ffff:192.168.0.1]/',
  'http://[1::]/',
  'http://[0:0:1:0:0:0:0:0]/',
  'https://bücher.de/',
  'https://xn--bcher-kva.de/',
  'https://faß.de/',
  'https://例え.テスト/',
  'https://MÜNCHEN.de/',
  'https://a.b.c.d.e/',
  'http://a%41.com/',
  'http://%e2%98%83.com',
  'http://ex%2eample.com/',
  'https://a\tb.c/',
  '  http://x/ ',
  'http:/\\/\\h/p',
  'http:h',
  'https:\\\\h\\p\\q',
  'file:///C:/x/y',
  'file://host/share/f',
  'file:c:\\x\\..\\y',
  'file://localhost/etc',
  '\\\\server\\share',
  'quarn://localhost/index.html',
  'quarn://LOCALHOST/',
  'murravine://auth-callback?code=abc&error=x#code=d',
  'murravine://Auth-Callback/?code=%41bc+d',
  'murravine:auth-callback?code=1',
  'about:blank',
  'about:blank#frag',
  'data:text/html,<b>x</b>',
  'data:text/plain,a b ?c',
  'blob:https://www.murravine.app/550e8400',
  'mailto:help@murravine.app',
  'sc://h:1/p?q#f',
  'sc://[::1]/',
  'non-special:opaque path?q',
  'ws://h:80/',
  'wss://h:443/',
  'ftp://h:21/',
  'web+x:/.//p',
  '//h/p',
  '?q',
  '#f',
  '/p/../q',
  '..',
  'https://a..b/',
  'https://evil.example\\@www.murravine.app/',
  'https://www.murravine.app@evil.example/',
  'https://evil.example#@www.murravine.app',
];

const TOKENS = [
  '.', '..', '/', '//', '\\', '@', ':', '::', '[', ']', '?', '#', '%',
  '%2e', '%2E', '%2f', '%00', '%41', '%zz', '%e2%98%83', '%ff', '%20',
  ' ', '\t', '\n', '\r', '\u0000', '\u0001', '\u001f', '\u007f', '\u0080',
  '0x', '0', '00', '1', '255', '256', '65535', '65536', '4294967296',
  'ß', 'ü', 'Ü', 'é', '\u00ad', '\u200d', '\u200c', '\u3002', '\uff0e',
  '\uff21', '\uff05', 'xn--', '-', '--', '💩', '☃', 'İ', 'ς', '\u0301',
  '\u05d0', '\u0627', '1.2.3.4', '[::1]', '::ffff:1.2.3.4', 'localhost',
  'LOCALHOST', 'murravine.app', '^', '|', '<', '>', '`', '{', '}', "'",
  '"', '~', '$', '&', '=', '+', ',', ';', '\ufffd',
];

const SCHEMES = ['http:', 'https:', 'ftp:', 'ws:', 'wss:', 'file:', 'quarn:',
  'murravine:', 'about:', 'data:', 'blob:', 'mailto:', 'sc:', 'HTTPS:', ''];

function mutate(text) {
  const cps = Array.from(text);  // whole code points: never split a pair
  const steps = 1 + int(3);
  for (let s = 0; s < steps; ++s) {
    const at = int(cps.length + 1);
    switch (int(7)) {
      case 0: cps.splice(at, 0, pick(TOKENS)); break;
      case 1: cps.splice(at, 1 + int(3)); break;
      case 2: cps.splice(at, 1, pick(TOKENS)); break;
      case 3: {
        const c = cps[at] ?? '';
        cps[at] = c === c.toUpperCase() ? c.toLowerCase() : c.toUpperCase();
        break;
      }
      case 4: {
        const len = 1 + int(6);
        cps.splice(at, 0, ...cps.slice(at, at + len));
        break;
      }
      case 5: {
        const colon = cps.indexOf(':');
        cps.splice(0, colon + 1, pick(SCHEMES));
        break;
      }
      default: cps.splice(at, 0, pick(['\u0000', '\t', '\n', ' ', '\u001f', '\u0085', '\u00a0']));
    }
  }
  return cps.join('');
}

const HAND_PICKED = [
  ['https://www.murravine.app/auth/callback?code=abc-123_X&next=%2Fjournal', null],
  ['https://www.murravine.app:8443/journal', null],
  ['https://xmurravine.app/', null],
  ['https://murravine.app.evil.example/', null],
  ['https://WWW.MURRAVINE.APP/', null],
  ['https://www.murrav\u00edne.app/', null],
  ['quarn://LocalHost/', null],
  ['murravine://auth-callback?code=' + 'a'.repeat(512), null],
  ['about:blank?x#y', null],
  ['data:,', null],
  ['blob:null/uuid', null],
  ['javascript:alert(1)', null],
  ['http://[::127.0.0.1]/', null],
  ['http://[::1.2.3.4x]/', null],
  ['http://[ffff::1:2:3:4:5:6]/', null],
  ['http://[1:2:3:4:5:6:7:8:9]/', null],
  ['http://[::%31]/', null],
  ['http://1.2.3.4.5/', null],
  ['http://1.2.3.4./', null],
  ['http://0x/', null],
  ['http://0xffffffff/', null],
  ['http://999999999999999999999/', null],
  ['http://[0:0:0:0:0:0:13.1.68.3]/', null],
  ['http://a:b@c:d@e/', null],
  ['http://@/', null],
  ['http://:@h/', null],
  ['https://h:/', null],
  ['https://h:00000000000000000000443/', null],
  ['sc://\u00e4/', null],
  ['sc://%/', null],
  ['sc:// /', null],
  ['https://\u0000/', null],
  ['https://a\u00adb/', null],
  ['https://\u00ad/', null],
  ['https://xn--/', null],
  ['https://a.xn--zca\u00fc/', null],
  ['file://C|/x', null],
  ['file:///./C:/x', null],
  ['file:/C|/../../x', null],
  ['/C:/x', 'file:///D:/y'],
  ['C|', 'file://host/dir/file'],
  ['..\\..\\x', 'https://h/a/b/c'],
  ['x?y#z', 'sc://h/a/b'],
  ['#only', 'about:blank'],
  ['', 'https://h/p?q#f'],
  ['?', 'https://h/p?q#f'],
  ['//', 'https://h/p'],
  ['///x', 'sc://h/p'],
  ['\\x', 'sc://h/p'],
  ['non-special:opaque  ?hi', null],
];

function buildCorpus() {
  const seen = new Set();
  const corpus = [];
  const add = (input, base) => {
    if (!input.isWellFormed() || (base !== null && !base.isWellFormed())) return;
    const key = JSON.stringify([input, base]);
    if (seen.has(key)) return;
    seen.add(key);
    corpus.push([input, base]);
  };
  for (const t of JSON.parse(readFileSync(wptPath, 'utf8'))) {
    if (typeof t === 'object') add(t.input, t.base ?? null);
  }
  for (const [input, base] of HAND_PICKED) add(input, base);
  for (const seed of SEEDS) add(seed, null);
  for (let i = 0; i < GENERATED; ++i) {
    const input = mutate(pick(SEEDS));
    add(input, random() < 0.3 ? pick(BASES) : null);
  }
  return corpus;
}

function nodeParts(input, base) {
  try {
    const url = base === null ? new URL(input) : new URL(input, base);
    return Object.fromEntries(FIELDS.map((f) => [f, url[f]]));
  } catch {
    return { failure: true };
  }
}

function loadExpected() {
  const expected = new Map();
  const lines = readFileSync(expectedPath, 'utf8').split('\n');
  lines.forEach((line, i) => {
    if (line.trim() === '' || line.startsWith('#')) return;
    const sep = line.lastIndexOf('  # ');
    if (sep < 0) throw new Error(`line ${i + 1}: no "  # reason"`);
    const [input, base] = JSON.parse(line.slice(0, sep));
    expected.set(JSON.stringify([input, base]), line.slice(sep + 4).trim());
  });
  return expected;
}

// Known kinds of disagreement, for --suggest only: the test itself never
// accepts a disagreement that is not listed by its exact input.
function guessReason({ differing, mine, theirs }) {
  const idna = /invalid international domain name \(([^)]+)\)/.exec(mine.reason ?? '');
  if (!mine.failure && !theirs.failure) {
    if (mine.href.replace(/%20(?=[?#])/, ' ') === theirs.href &&
        differing.every((f) => f === 'href' || f === 'pathname')) {
      return 'opaque path: ours escapes a space just before "?" or "#" as %20 (current URL rules); Node 20 keeps it';
    }
    if (mine.href.replaceAll('%5E', '^') === theirs.href) {
      return 'path: ours escapes "^" as %5E (current URL rules); Node 20 keeps it';
    }
  }
  if (!mine.failure && theirs.failure && /(^|\.)xn--/.test(mine.hostname)) {
    return 'ASCII host with an "xn--" label: taken as it is (current URL rules); Node 20 checks the Punycode and rejects it';
  }
  if (mine.failure && !theirs.failure && idna) {
    const why = {
      'bidi rule': 'ours applies the bidi rule (as URLs ask) to a label that mixes left-to-right letters with a right-to-left one and fails; Node 20 accepts it',
      'disallowed code point': 'ICU\'s tables (an older Unicode version than Node\'s) disallow a code point that Node maps or keeps',
    }[idna[1]] ?? idna[1];
    return `IDNA: ${why}`;
  }
  return 'UNCLASSIFIED';
}

const corpus = buildCorpus();
const probe = spawnSync(probePath, [], {
  input: corpus.map(([input, base]) => JSON.stringify(base === null ? input : [input, base])).join('\n') + '\n',
  maxBuffer: 1 << 28,
  encoding: 'utf8',
});
if (probe.status !== 0) {
  console.error(`url_probe failed (status ${probe.status}, signal ${probe.signal})`);
  console.error(probe.stderr);
  process.exit(1);
}
const ours = probe.stdout.split('\n').filter((l) => l !== '').map((l) => JSON.parse(l));
if (ours.length !== corpus.length) {
  console.error(`url_probe answered ${ours.length} lines for ${corpus.length} inputs`);
  process.exit(1);
}

const expected = loadExpected();
const byReason = new Map();
const unexpected = [];
const matched = new Set();
let bothFail = 0;
corpus.forEach(([input, base], i) => {
  const mine = ours[i];
  const theirs = nodeParts(input, base);
  let differing;
  if (mine.failure || theirs.failure) {
    if (mine.failure && theirs.failure) ++bothFail;
    differing = (mine.failure && theirs.failure) ? [] : ['failure'];
  } else {
    differing = FIELDS.filter((f) => mine[f] !== theirs[f]);
  }
  if (differing.length === 0) return;
  const key = JSON.stringify([input, base]);
  const reason = expected.get(key);
  if (reason !== undefined) {
    matched.add(key);
    byReason.set(reason, (byReason.get(reason) ?? 0) + 1);
    return;
  }
  unexpected.push({ key, differing, mine, theirs });
});
const stale = [...expected.keys()].filter((k) => !matched.has(k));

const disagreements = [...byReason.values()].reduce((a, b) => a + b, 0) + unexpected.length;
console.log(`[differential] seed 0x${SEED.toString(16)}: ${corpus.length} inputs compared ` +
  `(all distinct), ` +
  `${corpus.length - disagreements} agree (${bothFail} of them both failures), ` +
  `${disagreements} disagree`);
for (const [reason, count] of byReason) {
  console.log(`[differential]   expected x${count}: ${reason}`);
}
for (const u of unexpected) {
  console.log(`[differential] UNEXPECTED ${u.key} differs in ${u.differing.join(', ')}`);
  for (const f of u.differing) {
    if (f === 'failure') {
      console.log(`    ours: ${JSON.stringify(u.mine)}\n    node: ${JSON.stringify(u.theirs)}`);
    } else {
      console.log(`    ${f}: ours ${JSON.stringify(u.mine[f])}, node ${JSON.stringify(u.theirs[f])}`);
    }
  }
}
if (suggest) {
  for (const u of unexpected) console.log(`${u.key}  # ${guessReason(u)}`);
}
for (const k of stale) {
  console.log(`[differential] STALE expected difference no longer occurs: ${k}`);
}
if (unexpected.length > 0 || stale.length > 0) {
  console.log(`[differential] FAILED: ${unexpected.length} unexpected, ${stale.length} stale`);
  process.exit(1);
}
console.log('[differential] OK: every disagreement is listed with its reason');
