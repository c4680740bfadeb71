// Writes tests/fixtures/psd/tree.psd and skins.psd with ag-psd: groups, hidden layers, opacity, a
// layer mask, Unicode names and skin groups; tree_zip.psd is tree.psd with ZIP channels. Run once: (cd a temporary folder && npm install ag-psd@34.2.3) and then
//   NODE_PATH=<that folder>/node_modules node tools/make_psd_fixtures.mjs tests/fixtures/psd
// The pixel pattern must match the one in tests/platform/psd_test.cpp.
import { createRequire } from 'module';
import { writeFileSync } from 'fs';
import { join } from 'path';

const require = createRequire(import.meta.url);
const { writePsd } = require('ag-psd');

function pattern(width, height, seed) {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      data[i] = (x * 17 + seed) & 255;
      data[i + 1] = (y * 29 + seed * 3) & 255;
      data[i + 2] = (x + y + seed * 7) & 255;
      data[i + 3] = 1 + ((x * y + seed) % 255);
    }
  return { width, height, data };
}

function layer(name, left, top, width, height, seed, extra = {}) {
  return { name, left, top, right: left + width, bottom: top + height, imageData: pattern(width, height, seed), ...extra };
}

const psd = {
  width: 64,
  height: 48,
  children: [
    layer('Body', 4, 6, 20, 10, 1),
    {
      name: 'Arm [bone:Arm]',
      opened: true,
      children: [
        layer('upper', 30, 10, 8, 8, 2, { opacity: 0.5 }),
        layer('hidden one', 40, 20, 4, 4, 3, { hidden: true }),
      ],
    },
    layer('\u00c4rmel \u540d\u524d \ud83d\ude00', 10, 30, 6, 5, 4, {
      mask: { left: 10, top: 30, right: 16, bottom: 35, imageData: pattern(6, 5, 9), defaultColor: 0 },
    }),
    {
      name: 'refs [ignore]',
      hidden: true,
      opened: false,
      children: [layer('sketch', 0, 0, 3, 3, 5)],
    },
    { name: 'empty', children: [] },
  ],
};

// Two skin groups, for the import's choice of the runtime skin.
const skins = {
  width: 16,
  height: 16,
  children: [
    { name: '[skin:red]', children: [layer('arm (red)', 2, 2, 4, 4, 6)] },
    { name: '[skin:blue]', children: [layer('arm (blue)', 8, 8, 4, 4, 7)] },
  ],
};

const out = process.argv[2] ?? 'tests/fixtures/psd';
for (const [name, doc, compress] of [['tree.psd', psd, false], ['skins.psd', skins, false], ['tree_zip.psd', psd, true]]) {
  const bytes = writePsd(doc, { noBackground: true, generateThumbnail: false, compress });
  writeFileSync(join(out, name), Buffer.from(bytes));
  console.log('wrote', join(out, name), bytes.byteLength, 'bytes');
}
