// lines 6 effective 4 comment 1 blank 1 chars 121
interface Point { x: number; y: number }

const label = (p: Point): string => `(${p.x}, ${p.y})`;
let s: string = "a // b"; /* c */
export default label;
