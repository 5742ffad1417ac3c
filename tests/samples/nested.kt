// lines 10 effective 5 comment 4 blank 1 chars 81
/* outer /* nested */ still a comment */
fun main() {
    val raw = """C:\dir\ "quoted" // no comment"""
    val s = "a \" b" /* tail */

    /* one /* two */
       three */
    println(raw + s)
}
