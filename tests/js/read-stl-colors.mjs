// SPDX-License-Identifier: MIT
// Decodes an STL file with three.js's STLLoader and prints what it read as JSON:
//   {"hasColors", "defaultColor": [r, g, b, a] | null, "faceCount", "faceColors": [[r, g, b], ...]}
// Colour management is off, so colours are the stored values as fractions.
// Usage: node read-stl-colors.mjs FILE
import { readFileSync } from 'node:fs';
import { ColorManagement } from 'three';
import { STLLoader } from 'three/examples/jsm/loaders/STLLoader.js';

ColorManagement.enabled = false;

const bytes = readFileSync(process.argv[2]);
const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
const loader = new STLLoader();
const geometry = loader.parse(buffer);
const faceCount = geometry.getAttribute('position').count / 3;

const faceColors = [];
let defaultColor = null;
if (geometry.hasColors) {
  const colors = geometry.getAttribute('color');
  for (let face = 0; face < faceCount; face++) {
    faceColors.push([colors.getX(3 * face), colors.getY(3 * face), colors.getZ(3 * face)]);
  }
  // The loader gives the header colour to facets without one of their own: ask it for one such
  // facet under the same header.
  if (bytes.length >= 84) {
    const probe = new Uint8Array(134);
    probe.set(bytes.subarray(0, 80));
    new DataView(probe.buffer).setUint32(80, 1, true);
    new DataView(probe.buffer).setUint16(132, 0x8000, true);
    const probed = loader.parse(probe.buffer).getAttribute('color');
    defaultColor = [probed.getX(0), probed.getY(0), probed.getZ(0), geometry.alpha];
  }
}

console.log(JSON.stringify({ hasColors: !!geometry.hasColors, defaultColor, faceCount, faceColors }));
