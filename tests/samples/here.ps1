# lines 10 effective 6 comment 3 blank 1 chars 72
<# a block
   comment #>
$here = @"
text with # no comment
"@
$s = "a `" # b" # comment
$t = 'it''s'

Write-Output $here # done
