// The rich text edit control in the running program, typed into from a journal of key events
// and a pointer (makeEditJournal.py writes edit.jrn): the character limit, typing over a pointer
// selection, "return", "home" past leading markup, "down" onto a shorter line and from the last
// line, and a link that never fires. The script sets up each step and echoes the text (line
// feeds shown as "|") a few frames after the journal's keys of that step.
$GUI::fontCacheDirectory = "fonts";
new GuiControlProfile(GuiDefaultProfile) { fontType = "Kalvo Mono"; fontSize = 16; };
new GuiControlProfile(EditProfile) { modal = true; canKeyFocus = true; fontType = "Kalvo Mono"; fontSize = 16;
  fontColor = "255 255 255 255"; cursorColor = "255 255 0 255"; };
new AudioProfile(InputDeniedSound) { filename = "denied.wav"; };

createCanvas("Rich text edit");
new GuiControl(Screen) {
  new GuiControl(Box) { position = "0 0"; extent = "300 100";
    new GuiMLTextEditCtrl(Edit) { profile = EditProfile; position = "20 20"; extent = "200 20";
      maxChars = 10; };
  };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);
Edit.makeFirstResponder(true);

$urls = 0;
function GuiMLTextCtrl::onURL(%this, %url)
{
  $urls++;
}

function show(%step)
{
  echo(%step @ ": " @ strreplace(Edit.getText(), "\n", "|"));
}

$frame = 0;
function Screen::onPreRender(%this)
{
  $frame++;
  switch ($frame)
  {
    case 20:
      show("nine and one refused");
      Edit.setText("abcdefgh");
      Edit.setCursorPosition(8);
    case 30:
      show("eight and one");
      Edit.maxChars = -1;
    case 50:
      show("over the selection, return");
      Edit.setText("<color:ff0000>abc");
      Edit.setCursorPosition(16);
    case 60:
      show("home");
      Edit.setText("abcdefgh\nab\nabcdef");
      Edit.setCursorPosition(6);
    case 70:
      show("down twice");
      Edit.setText("ab <a:go>link</a>");
    case 80:
      show("link pressed");
      echo("extent " @ Edit.getExtent() @ " urls " @ $urls @ " caret after " @ Edit.setCursorPosition(99));
  }
}

playJournal("edit.jrn");
