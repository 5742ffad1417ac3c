' lines 8 effective 5 comment 2 blank 1 chars 121
Module Sample
    Dim a As String = "It's ' not a comment"
    Dim b As String = "say ""hi"" ' still a string" ' a comment
    ' an indented comment

    Dim c As String = "// -- /*"
End Module
