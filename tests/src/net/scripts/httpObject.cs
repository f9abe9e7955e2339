// Script HTTP objects over the Net double: the request, escaping, header-injection refusal, and
// answers in pieces with and without chunked coding.

netDouble(1);
function Web::onLine(%this, %line) { $lines = $lines @ "[" @ %line @ "]"; }

%h = new HTTPObject(Web);
expect(TCPGroup.isMember(%h), "an HTTP object joins TCPGroup");
%h.get("www.example.test:80", "/a b_c-d", "x=1");
expectEq(netDoubleSent(), "", "nothing sent before connected");
netDoublePost(8, 1, 2);
expectEq(netDoubleSent(), "1 474554202f612532306225354663253244643f783d3120485454502f312e310d0a486f73743a207777772e6578616d706c652e746573740d0a0d0a\n",
         "GET /a%20b%5Fc%2Dd?x=1 with the host before the colon");

// A plain answer in pieces: split inside CRLF and inside a header.
$lines = "";
netDoublePost(6, 1, "HTTP/1.1 200 OK\r");
netDoublePost(6, 1, "\nContent-Ty");
netDoublePost(6, 1, "pe: text/plain\r\n\r\nbody one\r\nbody ");
netDoublePost(6, 1, "two\r\n");
expectEq($lines, "[body one][body two]", "only body lines reach onLine");

// Chunked, mixed letter case, size line split, an extension, a line split across chunks.
%h.get("h", "/c");
netDoublePost(8, 2, 2);
netDoubleSent();
$lines = "";
netDoublePost(6, 2, "HTTP/1.1 200 OK\r\nTrAnSfEr-EnCoDiNg: ChUnKeD\r\n\r\n");
netDoublePost(6, 2, "1");
netDoublePost(6, 2, "a;ext=1\r\nabcdefghijklm\r\nnopqrstuvwx");
netDoublePost(6, 2, "\r\n5\r\nz\r\nA\n\r\n0\r\n\r\nafter\r\n");
expectEq($lines, "[abcdefghijklm][nopqrstuvwxz][A]", "chunked: 1a is 26, a line across chunks once, nothing after the last chunk");
expectEq(%h.getParseState(), 4, "finished");

// A further coding after chunked is not chunked.
%h.get("h", "/g");
netDoublePost(8, 3, 2);
netDoubleSent();
$lines = "";
netDoublePost(6, 3, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n5\r\nhello\r\n");
expectEq($lines, "[5][hello]", "not chunked: the size line is body");

// Empty query: get keeps "?", post drops it.
%h.get("h", "/p", "");
netDoublePost(8, 4, 2);
expectEq(netDoubleSent(), "4 474554202f703f20485454502f312e310d0a486f73743a20680d0a0d0a\n", "get with an empty query");
%h.post("h", "/p", "", "data");
netDoublePost(8, 5, 2);
expectEq(netDoubleSent(), "5 474554202f7020485454502f312e310d0a486f73743a20680d0a0d0a\n", "post with an empty query");

// A host holding CR or LF connects nowhere and sends nothing.
%before = %h.getTag();
%h.get("evil\r\nX-Injected: 1", "/", "");
%h.get("tab\there", "/", "");
expectEq(%h.getTag(), %before, "no new connection for a control byte in the host");
netDoublePost(8, %before, 2);
expect(strstr(netDoubleSent(), "496e6a6563746564") < 0, "the injected header is never sent");

netDouble(0);
