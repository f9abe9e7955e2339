// Test peer: prints what TinyXML itself reports for a file's text, parsed as the game parses it
// (the whole file, encoding detected): "Error='<description>' <row>:<column>", or "no error".
//   xml_error_peer FILE
#include <stdio.h>

#include <string>

#include <tinyxml.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: xml_error_peer FILE\n");
    return 2;
  }
  FILE* f = fopen(argv[1], "rb");
  if (!f) {
    perror(argv[1]);
    return 2;
  }
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
    text.append(buf, n);
  fclose(f);
  TiXmlDocument doc;
  doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
  if (!doc.Error()) {
    printf("no error\n");
    return 1;
  }
  printf("Error='%s' %d:%d\n", doc.ErrorDesc(), doc.ErrorRow(), doc.ErrorCol());
  return 0;
}
