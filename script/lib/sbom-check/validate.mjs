// Validates CycloneDX 1.5 JSON files with CycloneDX's own library: the
// schema, strictly (no property it does not define), and every licence
// expression as SPDX's. Prints what is wrong with each file and exits 1 if
// any is.
//   node validate.mjs BOM.json...
import { readFileSync } from 'node:fs';
import { SPDX, Validation } from '@cyclonedx/cyclonedx-library';

// The library names its versions by their number.
const validator = new Validation.JsonStrictValidator('1.5');
let failed = false;
for (const file of process.argv.slice(2)) {
  const text = readFileSync(file, 'utf8');
  const errors = await validator.validate(text);
  const problems = errors === null ? [] : [JSON.stringify(errors, null, 1)];
  const bom = JSON.parse(text);
  for (const component of [bom.metadata?.component, ...(bom.components ?? [])]) {
    for (const licence of component?.licenses ?? []) {
      if (licence.expression !== undefined && !SPDX.isValidSpdxLicenseExpression(licence.expression)) {
        problems.push(`${component.name}: '${licence.expression}' is not an SPDX licence expression`);
      }
    }
  }
  if (problems.length > 0) {
    failed = true;
    console.error(`${file}: not a valid CycloneDX 1.5 bill of materials:\n${problems.join('\n')}`);
  } else {
    console.log(`${file}: a valid CycloneDX 1.5 bill of materials, ${bom.components.length} components`);
  }
}
process.exit(failed ? 1 : 0);
