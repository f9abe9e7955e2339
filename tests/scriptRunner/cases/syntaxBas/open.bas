rem A block left open: the second syntax refuses the file.
function f(%n)
  %x = 1
expect(1, "never runs")
