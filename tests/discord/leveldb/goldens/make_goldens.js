// Writes stringify_goldens.json: what JSON.stringify(JSON.parse(text)) gives
// for the texts below and for random doubles, as the browser's script would
// store them. Run once with node; the tests read the committed file.
// Strings are kept as hex UTF-16 units so lone surrogates survive any reader.
'use strict';
const fs = require('fs');

const hex = (s) => Array.from({ length: s.length }, (_, i) => s.charCodeAt(i).toString(16).padStart(4, '0')).join('');

const texts = [
  '{"b":1,"2":2,"a":3,"10":4,"01":5}',
  '{"4294967295":1,"x":2,"4294967294":3,"0":4}',
  '{"a":1,"b":2,"a":3}',
  '[1.0, -0, 0.1, 1e21, 1e20, 1e-7, 1.5e-7, 0.000001, 1e400, -1e400, 5e-324, 2.5e-10]',
  '[12345678901234567890, 9007199254740993, 1152921504606846976, 10000000000000000000000]',
  '"\\ud83d\\ude00 raw \ud83d\ude00 mixed \\ud83d\ude00"',
  '"lone \\ud800 and \\udfff and \ud800x"',
  '"\\u001f\\u0000\\u007f/\\/\u2028\u2029\\b\\f\\n\\r\\t\\"\\\\"',
  '{"ä":"ö","日本":[true,false,null],"":{}}',
  ' [ ] ',
  '{"keybinds":{"1":{"id":"1","action":"PUSH_TO_TALK","shortcut":[[0,162,1]],"enabled":true,"managed":false,"params":{}}}}',
  '123.456e2',
  '-0.0',
  '1E+2',
];

const doubles = [];
let seed = 0x2545f491;
const rnd = () => { seed ^= seed << 13; seed >>>= 0; seed ^= seed >>> 17; seed ^= seed << 5; seed >>>= 0; return seed; };
const buf = Buffer.alloc(8);
while (doubles.length < 3000) {
  buf.writeUInt32LE(rnd(), 0);
  buf.writeUInt32LE(rnd(), 4);
  const x = buf.readDoubleLE(0);
  if (!Number.isFinite(x)) continue;
  doubles.push({ bits: buf.readBigUInt64LE(0).toString(16).padStart(16, '0'), out: JSON.stringify(x) });
}
for (const x of [0.1 + 0.2, 1e21, 1e-6, 1e-7, 123e-20, 2 ** 53, 2 ** 60, 1 / 3, 100, 5e-324, 1.7976931348623157e308]) {
  buf.writeDoubleLE(x, 0);
  doubles.push({ bits: buf.readBigUInt64LE(0).toString(16).padStart(16, '0'), out: JSON.stringify(x) });
}

const out = {
  texts: texts.map((t) => ({ in: hex(t), out: hex(JSON.stringify(JSON.parse(t))) })),
  doubles,
};
fs.writeFileSync(__dirname + '/stringify_goldens.json', JSON.stringify(out, null, 1) + '\n');
