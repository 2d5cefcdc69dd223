// loader_node.js -- runs the page's unpacking and music check (platform/web/loader.js)
// in node, for the tests that need no browser.
//
//   node loader_node.js unpack PACKED OUT          writes the unpacked file, or fails saying why
//   node loader_node.js pictures BUNDLE DIR [ID,...]
//                                                  writes DIR/<id>.bmp for each, or fails saying
//                                                  why; the ids the bundle must hold, the show's
//                                                  by default; then the most memory it took
//   node loader_node.js ogg FILE                   prints why the file cannot play, or nothing
'use strict';
const fs = require('fs');
const path = require('path');
const { kvUnpackBitmap, kvUnpackPictures, kvOggProblem } = require(
  path.join(__dirname, '..', '..', 'platform', 'web', 'loader.js'));

const [mode, input, output, ids] = process.argv.slice(2);
const bytes = new Uint8Array(fs.readFileSync(input));
const maxRss = () => console.error('max RSS ' + process.resourceUsage().maxRSS + ' kB');
if (mode === 'unpack') {
  kvUnpackBitmap(bytes).then(out => fs.writeFileSync(output, out), error => {
    console.error(error.message);
    process.exit(1);
  });
} else if (mode === 'pictures') {
  const expected = ids === undefined ? undefined : ids.split(',').map(Number);
  kvUnpackPictures(bytes, expected).then(pictures => {
    for (const [id, picture] of pictures) fs.writeFileSync(path.join(output, id + '.bmp'), picture);
    maxRss();
  }, error => {
    console.error(error.message);
    maxRss();
    process.exit(1);
  });
} else {
  process.stdout.write(kvOggProblem(bytes));
}
