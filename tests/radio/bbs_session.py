#!/usr/bin/env python3
"""Sessions with an F6FBB mailbox (xfbbd) as its sysop and a user make them: the sysop registers
the user at the console (xfbbC), the user posts part files through the telnet port, one message
each, and reads them back with the mailbox's paging on, the session saved as a terminal program
saves it. Driven by bbs_transfer.sh, which sets up and starts the mailbox.

Usage: bbs_session.py PORT DIRECTORY PART_FILE...
Posts every PART_FILE as a private message to the user, reads the messages back and saves each
in DIRECTORY under the name of its part file, and the whole reading session as session.log, as
it arrived (telnet commands taken out, the user's keys not echoed); prints "pager=N", the pager
prompts of the session. With BBS_DEBUG=1 a step that gets no answer prints the whole
conversation of its session.
"""

import os
import re
import select
import socket
import subprocess
import sys
import time

USER = "N0USR"
PASSWORD = "SECRET"
SYSOP = "N0SYS"
SYSOP_PASSWORD = "password"  # the first line of passwd.sys
CONSOLE_PORT = 3286  # xfbbd's port for xfbbC
TIMEOUT = 20  # seconds for any one answer of the mailbox

IAC = 0xFF


class Failure(Exception):
    pass


class Session:
    """A line of conversation with the mailbox: bytes in through recv_some, out through send."""

    def __init__(self, name):
        self.name = name
        self.pending = b""
        self.transcript = bytearray()

    def expect(self, pattern):
        """Reads until the text received since the last expect matches pattern (bytes regex);
        returns that text up to the end of the match."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + TIMEOUT
        while True:
            match = regex.search(self.pending)
            if match:
                text = self.pending[: match.end()]
                self.pending = self.pending[match.end():]
                return text
            left = deadline - time.monotonic()
            if left <= 0:
                if os.environ.get("BBS_DEBUG"):
                    sys.stderr.write(bytes(self.transcript).decode("latin-1"))
                raise Failure("%s: no %r within %d s; last received: %r"
                              % (self.name, pattern, TIMEOUT, self.pending[-300:]))
            data = self.recv_some(left)
            self.pending += data
            self.transcript += data


    def settle(self, quiet=1.0):
        """Reads until the mailbox has sent nothing for quiet seconds."""
        while True:
            data = self.recv_some(quiet)
            if not data:
                self.pending = b""
                return
            self.transcript += data


class Console(Session):
    """The sysop's console: xfbbC without curses, its standard input and output."""

    def __init__(self):
        super().__init__("console")
        self.process = subprocess.Popen(
            ["xfbbC", "-r", "-c", "-p", str(CONSOLE_PORT), "-i", SYSOP, "-w", SYSOP_PASSWORD],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def recv_some(self, timeout):
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        if not ready:
            return b""
        data = os.read(self.process.stdout.fileno(), 65536)
        if not data:
            raise Failure("console: xfbbC ended; it printed: %r" % bytes(self.transcript[-500:]))
        return data

    def send(self, line):
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()

    def close(self):
        self.process.kill()
        self.process.wait()


class Telnet(Session):
    """A user's telnet connection: telnet commands from the mailbox are taken out of what is
    received (a terminal program shows and saves none of them) and refused; a byte FF sent is
    doubled, as telnet requires."""

    def __init__(self, port):
        super().__init__("telnet")
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        self.command = b""

    def recv_some(self, timeout):
        ready, _, _ = select.select([self.socket], [], [], timeout)
        if not ready:
            return b""
        data = self.socket.recv(65536)
        if not data:
            raise Failure("telnet: the mailbox closed the connection; last received: %r"
                          % bytes(self.transcript[-300:]))
        text = bytearray()
        for byte in data:
            if self.command:
                self.command += bytes([byte])
                if self.command == b"\xff\xff":
                    text.append(IAC)
                    self.command = b""
                elif len(self.command) == 3:
                    self.refuse(self.command)
                    self.command = b""
                elif len(self.command) == 2 and self.command[1] < 0xFB:
                    self.command = b""
            elif byte == IAC:
                self.command = b"\xff"
            else:
                text.append(byte)
        return bytes(text)

    def refuse(self, command):
        verb = command[1]
        if verb == 0xFB:  # WILL: DONT
            self.socket.sendall(bytes([IAC, 0xFE, command[2]]))
        elif verb == 0xFD:  # DO: WONT
            self.socket.sendall(bytes([IAC, 0xFC, command[2]]))

    def send_bytes(self, data):
        self.socket.sendall(data.replace(b"\xff", b"\xff\xff") + b"\r")

    def send(self, line):
        self.send_bytes(line.encode())

    def close(self):
        self.socket.close()


PROMPT = rb"\) N0BBS BBS \(H for help\) >"
EDIT_PROMPT = rb"zip code\. >"
PAGER = rb"ENTER = continue, A = Abort, N = Next, C = remove paging -->"


# The questions of a first contact and their answers.
FIRST_CONTACT = {b"first name": "Op", b"City": "Town", b"HomeBBS": "N0BBS", b"ZIP code": "00000"}


def first_contact(session):
    """Answers the questions of a first contact, up to the mailbox's prompt."""
    questions = b"|".join(FIRST_CONTACT)
    while True:
        text = session.expect(rb"(" + questions + rb")[^:\n]*:|" + PROMPT)
        asked = re.search(questions, text)
        if not asked or re.search(PROMPT, text):
            return
        session.send(FIRST_CONTACT[asked.group(0)])


def register_user():
    """The sysop's first contact, then the user with telnet access (flag M) and a password;
    the mailbox gives a new user paging on."""
    console = Console()
    try:
        first_contact(console)
        console.send("EU " + USER)
        console.expect(rb"Create it \(Y/N\) \?")
        console.send("Y")
        for command in ("M", "W " + PASSWORD):
            console.expect(EDIT_PROMPT)
            console.send(command)
        shown = console.expect(EDIT_PROMPT)
        console.send("")
        console.expect(PROMPT)
        return re.search(USER.encode() + rb"[^\n]*", shown).group(0).decode("latin-1")
    finally:
        console.close()


def log_in(port):
    telnet = Telnet(port)
    telnet.expect(rb"Callsign : ")
    telnet.send(USER)
    telnet.expect(rb"Password : ")
    telnet.send(PASSWORD)
    first_contact(telnet)
    return telnet


def post(telnet, part_file):
    """One part file as one private message to the user, its lines typed as they are. The
    mailbox ends the message at its line "/EX" (typed after the last line where there is none);
    the lines after it reach its prompt as commands, as they do when a user sends the file."""
    with open(part_file, "rb") as f:
        lines = f.read().split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    end = lines.index(b"/EX") + 1 if b"/EX" in lines else len(lines)
    telnet.send("SP " + USER)
    telnet.expect(rb"[Tt]itle[^:]*:")
    telnet.send(os.path.basename(part_file))
    telnet.expect(rb"/EX[^\n]*\n")
    for line in lines[:end]:
        telnet.send_bytes(line)
    if end == len(lines) and b"/EX" not in lines:
        telnet.send("/EX")
    text = telnet.expect(rb"Mid: (\d+)_")
    telnet.expect(PROMPT)
    # The mailbox answers "***END" with a line end and no prompt.
    for line in lines[end:]:
        telnet.send_bytes(line)
        telnet.settle()
    return int(re.search(rb"Mid: (\d+)_", text).group(1))


def read_back(port, numbers, names, directory):
    """The reading session: each message read with "R n", its pager prompts answered by ENTER,
    and saved as a user saves it from the terminal program's window, one file per message
    under its part's name: all that came between the mailbox's prompt before it and the prompt
    after it, as it arrived. Returns the pager prompts seen."""
    telnet = log_in(port)
    prompts = 0
    for number, name in zip(numbers, names):
        start = len(telnet.transcript) - len(telnet.pending)
        telnet.send("R %d" % number)
        while True:
            text = telnet.expect(PAGER + b"|" + PROMPT)
            if not re.search(PAGER, text):
                break
            prompts += 1
            telnet.send("")
        end = len(telnet.transcript) - len(telnet.pending)
        shown = bytes(telnet.transcript[start:end])
        prompt = list(re.finditer(rb"\(\d+\) N0BBS BBS \(H for help\) >", shown))[-1]
        with open(os.path.join(directory, name), "wb") as f:
            f.write(shown[: prompt.start()])
    with open(os.path.join(directory, "session.log"), "wb") as f:
        f.write(bytes(telnet.transcript))
    telnet.close()
    return prompts


def main():
    port = int(sys.argv[1])
    directory = sys.argv[2]
    parts = sys.argv[3:]
    print("user: " + register_user(), file=sys.stderr)
    telnet = log_in(port)
    numbers = [post(telnet, part) for part in parts]
    telnet.close()
    print("pager=%d" % read_back(port, numbers, [os.path.basename(p) for p in parts], directory))


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("bbs_session.py: %s" % failure, file=sys.stderr)
        sys.exit(1)
