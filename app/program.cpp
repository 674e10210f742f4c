#include "app/program.h"

#include "app/main_menu.h"
#include "app/version.h"

namespace juxo {

void RunProgram(Io& io, Program& program) {
  LoadGlobalSettings(io.files, io.clock, program.settings);
  MainMenu(io, program);
}

std::string VersionText() {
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
      "  --create NODE             make the node's file as a copy of node 1\n"
      "NODE is a node number, or global for JUXO.KEY. --list and --check\n"
      "never wait for a file another node holds; --get, --set and --create\n"
      "wait for it up to 20 seconds, as the menus do.\n"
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
      "     problem found; --set, --get, --create: a value or node refused\n"
      "     (nothing changed), or a file that could not be read or saved (the\n"
      "     old file kept)\n"
      "  2  a usage error; a directory that cannot be entered or read; output\n"
      "     that cannot be written; memory gone\n"
      "\n"
      "Example: juxocfg -C /srv/bbs/tarnwicke --create 2 &&\n"
      "         juxocfg -C /srv/bbs/tarnwicke --set 2 'BBSDir=C:\\BBS\\NODE2\\DOOR.SYS'\n");
}

}  // namespace juxo
