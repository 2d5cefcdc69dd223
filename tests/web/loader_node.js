// loader_node.js -- runs the page's unpacking and music check (platform/web/loader.js)
// in node, for the tests that need no browser.
//
//   node loader_node.js unpack PACKED OUT     writes the unpacked file, or fails saying why
//   node loader_node.js pictures BUNDLE DIR   writes DIR/<id>.bmp for each, or fails saying why
//   node loader_node.js ogg FILE              prints why the file cannot play, or nothing
'use strict';
const fs = require('fs');
const path = require('path');
const { kvUnpackBitmap, kvUnpackPictures, kvOggProblem } = require(
  path.join(__dirname, '..', '..', 'platform', 'web', 'loader.js'));

const [mode, input, output] = process.argv.slice(2);
const bytes = new Uint8Array(fs.readFileSync(input));
if (mode === 'unpack') {
  kvUnpackBitmap(bytes).then(out => fs.writeFileSync(output, out), error => {
    console.error(error.message);
    process.exit(1);
  });
} else if (mode === 'pictures') {
  kvUnpackPictures(bytes).then(pictures => {
    for (const [id, picture] of pictures) fs.writeFileSync(path.join(output, id + '.bmp'), picture);
  }, error => {
    console.error(error.message);
    process.exit(1);
  });
} else {
  process.stdout.write(kvOggProblem(bytes));
}
