' expect: modified a=0 c=1 d=1
Dim s = "it's here" ' note
Dim u = 2
