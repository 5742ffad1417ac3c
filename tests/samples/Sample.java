// lines 14 effective 8 comment 4 blank 2 chars 128
package demo;

/* a block comment "with a quote
   over two lines */
public class Sample {
  String a = "// not a comment"; // a comment
  String b = """
      text block with /* no comment */ and " quotes
      """;
  char c = '"';

  // the end
}
