// lines 12 effective 8 comment 3 blank 1 chars 158
const name = 'it\'s'; // a comment
const t = `line one
  ${name /* a comment in a hole */} and ${ {a: 1}.a }
  // not a comment: still the template
`;
/* block */ const u = "/* not a comment */";

const jsx = <p>Don't</p>;
const after = 1;
/*
*/
