// The tab book by cases, awake on the canvas: labels of 11, 13 and 10 characters in Kalvo Mono
// 14 (tabs 88 + 14 = 102, 118 and 94) in a 300 x 300 book.
function rectOf(%c)
{
  return %c.position SPC %c.extent;
}

function tabBookChecks()
{
  Book.resize(320, 20, 300, 300);
  check(rectOf(PageA) TAB rectOf(PageC), "0 48 300 252\t0 48 300 252",
        "tab book Top: two rows, pages below them");
  Book.TabPosition = "Bottom";
  Book.resize(320, 20, 300, 300);
  check(rectOf(PageB), "0 0 300 252", "tab book Bottom: pages at the top");
  Book.TabPosition = "Left";
  Book.resize(320, 20, 300, 300);
  check(rectOf(PageB), "48 0 252 300", "tab book Left: two columns of 24");
  Book.TabPosition = "Top";
  Book.resize(320, 20, 300, 300);

  // A child that is no page lands on the active page.
  Book.selectPage(1);
  %loose = new GuiControl(Loose) { };
  Book.add(%loose);
  check(%loose.getGroup().getName(), "PageB", "tab book: a non-page child goes to the active page");
  Book.selectPage(7);
  check(PageB.isVisible(), "1", "tab book: selectPage out of range does nothing");

  // The active page deleted: the first page active but hidden.
  %b = new GuiTabBookCtrl() { profile = TabProfile; extent = "300 300"; };
  Screen.add(%b);
  %b.addPage();
  %b.addPage();
  %p0 = %b.getObject(0);
  %p1 = %b.getObject(1);
  check(%p1.getName(), "TabBookPage" @ %b.getId() @ "_" @ %p1.getId(), "addPage: the page's name");
  check(%p0.isVisible() SPC %p1.isVisible(), "0 1", "addPage: the new page shown");
  %p1.delete();
  check(%p0.isVisible() SPC %b.getCount(), "0 1", "tab book: the first page active, not shown");
  %b.delete();
  Book.selectPage(0);
}
