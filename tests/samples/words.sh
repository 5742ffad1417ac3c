# lines 11 effective 7 comment 3 blank 1 chars 71
#!/bin/bash
echo "$# args" # a comment
echo ${#PATH} a#b
cat <<'EOF'
# not a comment
EOF
s='it'"'"'s'

# last
x=1
