' expect: modified a=0 c=1 d=1
Dim s = "it's" ' note
Dim t = 1
Dim u = 2
