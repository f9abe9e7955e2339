// The opcode table and the instruction listing of a code block (tests and debugging).
//
// Listing format, one instruction a line: "ip: NAME operands", operands by kind: ip "@n",
// identifiers and strings as quoted text ("-" for none), numbers in decimal, a character as
// 'c', an operation by its instruction's name, a resolved call entry as "<entry>". Positions
// are decimal word indices.
#include "console/codeBlock.h"

#include "console/compiler.h"
#include "console/opcodes.h"
#include "platform/platform.h"

namespace {

using Opcodes::V;

const Opcodes::Info kInfo[] = {
#define KALVO_OPCODE_INFO(name, fmt, flt, intEffect, formula) {#name, fmt, flt, intEffect, formula},
    KALVO_OPCODES(KALVO_OPCODE_INFO)
#undef KALVO_OPCODE_INFO
};

static_assert(sizeof(kInfo) / sizeof(kInfo[0]) == OP_INVALID, "one record per opcode");

struct Out {
  char* buf;
  U32 size;
  U32 len = 0;
  void put(const char* fmt, const char* s = "", U64 n = 0) {
    char tmp[512];
    // Either a text or a number is used by each format below.
    S32 w = strchr(fmt, 's') ? dSprintf(tmp, sizeof(tmp), fmt, s)
                             : dSprintf(tmp, sizeof(tmp), fmt, (unsigned long long)n);
    if (w < 0)
      return;
    for (S32 i = 0; i < w && tmp[i]; i++, len++)
      if (len + 1 < size)
        buf[len] = tmp[i];
    if (size)
      buf[len + 1 < size ? len : size - 1] = 0;
  }
};

}  // namespace

const Opcodes::Info* Opcodes::info(U64 opcode) {
  return opcode < OP_INVALID ? &kInfo[opcode] : nullptr;
}

U32 Opcodes::length(const CodeWord* code, U32 ip, U32 codeSize) {
  const Info* inf = ip < codeSize ? info(code[ip]) : nullptr;
  if (!inf)
    return 0;
  U32 words = 1 + U32(strlen(inf->format));
  if (inf->format[0] == 'D') {
    // name namespace package hasBody endIp argCount, the parameter names, localsIp
    if (ip + 6 >= codeSize)
      return 0;
    words = 8 + U32(code[ip + 6]);
  } else if (inf->format[0] == 'L') {
    // count, then the slot names
    if (ip + 1 >= codeSize)
      return 0;
    words = 2 + U32(code[ip + 1]);
  }
  return ip + words <= codeSize ? words : 0;
}

void Opcodes::effects(const CodeWord* code, U32 ip, bool jumped, S32* floatEffect,
                      S32* intEffect) {
  const Info* inf = info(code[ip]);
  *floatEffect = inf ? inf->floatEffect : 0;
  *intEffect = inf ? inf->intEffect : 0;
  switch (code[ip]) {
    case OP_NEW_OBJECT:
      break;
    case OP_REGISTER_OBJECT:
      *intEffect = jumped || code[ip + 1] ? 0 : 1;
      break;
    case OP_CLOSE_OBJECT:
      *intEffect = code[ip + 1] ? 0 : -1;
      break;
    case OP_JUMP_IF_INT_ZERO_KEEP:
    case OP_JUMP_IF_INT_NONZERO_KEEP:
      *intEffect = jumped ? 0 : -1;
      break;
    default:
      break;
  }
}

U32 CodeBlock::disassemble(char* out, U32 outSize, U32 from, U32 to) const {
  Out o{out, outSize};
  if (outSize)
    out[0] = 0;
  if (!to || to > codeSize)
    to = codeSize;
  auto ident = [&](U64 w) {
    const char* s = Compiler::U32toSTE(w);
    if (s)
      o.put(" \"%s\"", s);
    else
      o.put(" -");
  };
  // Constants inside a function body index the function tables; its local slots are shown by
  // the names of its slot table.
  U32 fnEnd = 0;
  const CodeWord* slotNames = nullptr;
  U64 slotCount = 0;
  for (U32 ip = from; ip < to;) {
    const U64 op = code[ip];
    const bool inFunction = ip < fnEnd;
    o.put("%llu:", "", ip);
    const Opcodes::Info* inf = Opcodes::info(op);
    if (!inf) {
      o.put(" INVALID(%llu)\n", "", op);
      ip++;
      continue;
    }
    o.put(" %s", inf->name + 3);  // without the "OP_" prefix
    ip++;
    if (inf->format[0] == 'D') {
      // name namespace package hasBody endIp argCount args...
      if (ip + 6 > codeSize)
        break;
      ident(code[ip]);
      ident(code[ip + 1]);
      ident(code[ip + 2]);
      o.put(" %llu", "", code[ip + 3]);
      o.put(" @%llu", "", code[ip + 4]);
      fnEnd = U32(code[ip + 4]);
      const U64 count = code[ip + 5];
      o.put(" %llu", "", count);
      ip += 6;
      for (U64 i = 0; i < count && ip < codeSize; i++)
        ident(code[ip++]);
      slotNames = nullptr;
      slotCount = 0;
      if (ip < codeSize) {
        const U64 localsIp = code[ip++];
        o.put(" @%llu", "", localsIp);
        if (localsIp + 1 < codeSize && code[localsIp] == OP_FUNCTION_LOCALS &&
            code[localsIp + 1] <= codeSize - localsIp - 2) {
          slotNames = &code[localsIp + 2];
          slotCount = code[localsIp + 1];
        }
      }
      o.put("\n");
      continue;
    }
    if (inf->format[0] == 'L') {
      const U64 count = ip < codeSize ? code[ip++] : 0;
      o.put(" %llu", "", count);
      for (U64 i = 0; i < count && ip < codeSize; i++)
        ident(code[ip++]);
      o.put("\n");
      continue;
    }
    const char* strings = nullptr;
    for (const char* f = inf->format; *f && ip < codeSize; f++) {
      const U64 w = code[ip++];
      switch (*f) {
        case 'i': o.put(" @%llu", "", w); break;
        case 'n': ident(w); break;
        case 'l':
          if (inFunction && w < slotCount)
            ident(slotNames[w]);
          else
            o.put(" %llu", "", w);
          break;
        case 'e':
          // The word after is the call kind; a resolved function call holds its entry.
          if (op == OP_CALL && ip < codeSize && code[ip] == FuncCallExprNode::FunctionCall)
            o.put(" <entry>");
          else
            ident(w);
          break;
        case 's':
          strings = inFunction ? functionStrings : globalStrings;
          if (strings) {
            // A tagged literal that has run starts with the marker byte 1.
            const char* text = strings + w;
            o.put(text[0] == 1 ? " \"\\x01%s\"" : " \"%s\"", text[0] == 1 ? text + 1 : text);
          } else {
            o.put(" s%llu", "", w);
          }
          break;
        case 'f': {
          const F64* floats = inFunction ? functionFloats : globalFloats;
          char num[64];
          if (floats)
            dSprintf(num, sizeof(num), "%g", floats[w]);
          else
            dSprintf(num, sizeof(num), "f%u", U32(w));
          o.put(" %s", num);
          break;
        }
        case 'o': {
          const Opcodes::Info* opInfo = Opcodes::info(w);
          if (opInfo)
            o.put(" %s", opInfo->name + 3);
          else
            o.put(" op%llu", "", w);
          break;
        }
        case 'c': {
          char ch[8];
          dSprintf(ch, sizeof(ch), "%u", U32(w));
          o.put(" #%s", ch);
          break;
        }
        default: o.put(" %llu", "", w); break;
      }
    }
    o.put("\n");
  }
  return o.len;
}
