// loader_node.js -- runs the page's unpacking and music check (platform/web/loader.js)
// in node, for the tests that need no browser.
//
//   node loader_node.js unpack PACKED OUT     writes the unpacked file, or fails saying why
//   node loader_node.js ogg FILE              prints why the file cannot play, or nothing
'use strict';
const fs = require('fs');
const path = require('path');
const { kvUnpackBitmap, kvOggProblem } = require(
  path.join(__dirname, '..', '..', 'platform', 'web', 'loader.js'));

const [mode, input, output] = process.argv.slice(2);
const bytes = new Uint8Array(fs.readFileSync(input));
if (mode === 'unpack') {
  kvUnpackBitmap(bytes).then(out => fs.writeFileSync(output, out), error => {
    console.error(error.message);
    process.exit(1);
  });
} else {
  process.stdout.write(kvOggProblem(bytes));
}
