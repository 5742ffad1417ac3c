# lines 13 effective 6 comment 5 blank 2 chars 65
"""Module docstring
over two lines."""

def f(x):
    '''Function docstring.'''
    s = """not a
docstring"""  # trailing comment
    t = "# not a comment"
    return x  # done

# a comment
u = 'it''s'
