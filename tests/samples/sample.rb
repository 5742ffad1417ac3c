# lines 13 effective 7 comment 5 blank 1 chars 91
=begin
a block comment
=end
class Sample
  TEXT = <<~EOS
    heredoc # not a comment
  EOS
  def hi = "#{TEXT} # still a string" # a comment

  # a comment
  x = [1] << 2
end
