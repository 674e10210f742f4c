/*
 * Loads the global settings and hands over to the main menu, and builds the two texts that the
 * version and help options print. The only state is the caller's Program, filled in part here and
 * then passed on to the menu. The two text functions take nothing and touch no file or terminal,
 * so they can be called before any setup.
 */
#include "app/program.h"

#include "app/main_menu.h"
#include "app/version.h"

namespace juxo {

void RunProgram(Io& io, Program& program) {
  // This has to come before the menu, which works on the same Program. The load's result is not
  // looked at, so a JUXO.KEY that is missing or cannot be read does not keep the menus from
  // starting.
  LoadGlobalSettings(io.files, io.clock, program.settings);
  MainMenu(io, program);
}

std::string VersionText() {
  // Beginning with a std::string makes each + a string concatenation; the newline is part of the
  // text.
  return std::string("juxocfg (JuxoCfg) ") + kVersion + "\n";
}

std::string HelpText() {
  return std::string(
      "Usage: juxocfg [-C DIR] [COMMAND]\n"
      "\n"
      "Edits the Tarnwicke door game's configuration files in the current\n"
      "directory: JUXO.KEY (plays per day, multinode support) and the node\n"
      "files JUXO1.CFG, JUXO2.CFG and so on. Start it in the game's directory.\n"
      "Every change is written to its file at once. With no command it shows\n"
      "the menus: S set up nodes, N plays per day, M multinode on/off, Q quit.\n"
      "\n"
      "  -C DIR, --directory=DIR   work in DIR (given again: from there on)\n"
      "  -h, --help                print this help\n"
      "  -V, --version             print the version\n"
      "  --list                    print the global settings and every node's\n"
      "  --check                   report the problems and notes of every file\n"
      "  --get NODE [KEYWORD...]   print settings as KEYWORD=VALUE lines\n"
      "  --set NODE KEYWORD=VALUE...  change settings, all or none\n"
      "  --set NODE -              the same, the pairs read one a line from\n"
      "                            standard input (as --get prints them)\n"
      "  --create NODE [KEYWORD=VALUE...]  make the node's file as a copy of\n"
      "                            node 1 (node 1 itself from defaults, given\n"
      "                            SystemName, BBSDir and DoorDir)\n"
      "  --if-missing              with --create: leave a node that exists\n"
      "  --export                  print the whole board as one text\n"
      "  --import FILE             set the board from an export (- reads\n"
      "                            standard input), creating missing nodes\n"
      "  -n, --dry-run             with --set, --create, --import: print each\n"
      "                            line that would change; change nothing\n"
      "NODE is a node number, a range (2-8), a list (2,5,7), all (--set and\n"
      "--get), or global for JUXO.KEY; in a value %N stands for the node's\n"
      "number and %% for a %. A file whose lines would not change is not\n"
      "written. --list and --check never wait for a file another node holds;\n"
      "the others wait for it up to 20 seconds, as the menus do.\n"
      "\n"
      "Node keywords: SystemName, BBSDir, DoorDir (text; BBSDir the drop\n"
      "file's full name, ending in CALLINFO.BBS, CHAIN.TXT, DOOR.SYS,\n"
      "DORINFO1.DEF, EXITINFO.BBS or SFDOORS.DAT), Personality (Standard,\n"
      "PCBoard, RemoteAccess, Wildcat), InactivityTimeout (seconds, 0: none),\n"
      "LockedBPS (300 to 115200, 0 local, Not Locked), PortAddress (hex),\n"
      "PortIRQ (0 to 15), NoFossil (FOSSIL or internal).\n"
      "Global keywords: PlaysPerDay, Multinode (on or off).\n"
      "\n"
      "Exit status:\n"
      "  0  done (the menus: after Q, whatever happened on the way)\n"
      "  1  the menus: the input ended or an error stopped them; --check: a\n"
      "     problem found; --set, --get, --create, --import: a value or node\n"
      "     refused (nothing changed), or a file that could not be read or\n"
      "     saved (the old file kept; the files saved before it are named)\n"
      "  2  a usage error; a directory that cannot be entered or read; input\n"
      "     that cannot be read or is too long; output that cannot be\n"
      "     written; memory gone\n"
      "\n"
      "Example: juxocfg -C /srv/bbs/tarnwicke --create --if-missing 2-4 &&\n"
      "         juxocfg -C /srv/bbs/tarnwicke --set 2-4 'BBSDir=C:\\BBS\\NODE%N\\DOOR.SYS'\n");
}

}  // namespace juxo
