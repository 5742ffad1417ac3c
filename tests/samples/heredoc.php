// lines 12 effective 8 comment 3 blank 1 chars 105
<?php
# a hash comment
#[Attribute]
class A {}
$text = <<<EOT
  Heredoc with # no comment
  and /* no block */
  EOT;

/* block */
echo "a # b" . 'c // d';
