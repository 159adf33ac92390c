#!/usr/bin/python3
"""A fake companion program. One file, installed under each of the four names (qzp,
qzp-recorder, kestrion-agent, qzp-vector-db; KE inside the runner's archive); it acts by the
name it was started as and by a scenario file.

Environment (the command service passes it unchanged):
  KESTRION_FAKE_SCENARIO  JSON scenario file, read at every start (missing: defaults only)
  KESTRION_FAKE_LOG       JSON-lines log, one "start" and one "exit" record per run

Scenario:
  {"rules": [{"program": name or "*", "args": [regex, ...]  (each argument matched whole,
                                                         same count)
                                      | "prefix": [regex, ...] (the first arguments)
                                      | "contains": [text, ...] (each among the arguments),
              "script": [step, ...]}, ...],
   "versions": {name: text}}
The first matching rule runs; without one the defaults below answer.

Steps (texts may hold {name}, {cwd}, {pid}, {version} and {arg:N}):
  {"out": text, "repeat": n, "delay": s, "newline": true}   standard output
  {"err": text, ...}                                        standard error
  {"sleep": s}
  {"write": path, "text": text}                             relative to the working directory
  {"write": path, "base64": data}                            the same, binary
  {"tree": {"tests": n, "steps": m, "name": text}}           a runner's output for n tests of m
        steps each (a [TOTAL-TESTS] line, then per test a start, begin/end per step, a pass),
        written as fast as the pipe takes it
  {"wait_file": path, "timeout": s}  {"wait_gone": path, "timeout": s}
  {"spawn": [argv...]}                                      a child process, pid logged
  {"stdin": [{"match": regex, "script": [step, ...]}], "until": regex}
        answers standard-input lines by pattern until a line matches "until" or input ends;
        a line that matches nothing is only logged
  {"read_arg": flag}   logs {"event": "read", "path", "text"} of the file named by the argument
        after flag (text null when it is missing), e.g. the runner's --test
  {"agent": {}}        the agent's session loop (the default of "kestrion-agent run"): prints
        "Started test session: <id>", then answers standard input:
          execute_test_scenario::<json>  one event sequence: scenario_started (step_count =
              number of steps), a check-mark line, then scenario_failed when the test id holds
              "fail" (error "Element not found") else scenario_ended (label = test id), an
              ended event without a usable label, and an event line that is not JSON
          force-stop-test::<id>          prints "Stopping test <id>"
          stop                           prints session_ended and exits 0
          force-stop                     is only logged: the agent waits to be killed
        {"agent": {"answers": [{"delay": s, "error": text}, ...]}} answers the n-th scenario
        with the n-th entry after its delay, in the background (error: scenario_failed with it,
        else scenario_ended); scenarios past the list are answered at once as above
  {"exit": code}

The log shows a "--token=<token>" argument as "--token=<set>" (or "--token=" when empty).

Defaults: "version" and "--version" print the version (the agent as "Kestrion Agent <v>"),
"setup" prints a few progress lines, anything else exits 0 without output. The version is
the scenario's, else the one the kit built into this file, else "1.0.0".
"""
import json
import os
import re
import subprocess
import sys
import time

BUILT_VERSION = None  # the kit writes the archive's version here

NAMES = {"KE": "qzp"}


def program_name():
    base = os.path.basename(sys.argv[0])
    return NAMES.get(base, base)


class Run:
    def __init__(self):
        self.name = program_name()
        self.args = sys.argv[1:]
        self.cwd = os.getcwd()
        self.stdin_lines = []
        self.children = []
        self.log_path = os.environ.get("KESTRION_FAKE_LOG")
        self.scenario = self.load_scenario()
        self.version = self.scenario.get("versions", {}).get(self.name) or BUILT_VERSION or "1.0.0"

    def load_scenario(self):
        path = os.environ.get("KESTRION_FAKE_SCENARIO")
        if not path or not os.path.exists(path):
            return {}
        with open(path, encoding="utf-8") as f:
            return json.load(f)

    def log(self, record):
        if not self.log_path:
            return
        # The vector store takes the access token as "--token=<token>": it never reaches the log.
        if "argv" in record:
            record = {**record, "argv": [("--token=<set>" if a != "--token=" else a) if a.startswith("--token=") else a
                                         for a in record["argv"]]}
        record = {"name": self.name, "pid": os.getpid(), "time": time.time(), **record}
        with open(self.log_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(record) + "\n")

    def fill(self, text):
        def arg(m):
            i = int(m.group(1))
            return self.args[i] if i < len(self.args) else ""

        text = re.sub(r"\{arg:(\d+)\}", arg, text)
        for key, value in (("name", self.name), ("cwd", self.cwd), ("pid", str(os.getpid())), ("version", self.version)):
            text = text.replace("{" + key + "}", value)
        return text

    def matches(self, rule):
        program = rule.get("program", "*")
        if program not in ("*", self.name):
            return False
        if "args" in rule:
            pats = rule["args"]
            return len(pats) == len(self.args) and all(re.fullmatch(p, a) for p, a in zip(pats, self.args))
        if "prefix" in rule:
            pats = rule["prefix"]
            return len(pats) <= len(self.args) and all(re.fullmatch(p, a) for p, a in zip(pats, self.args))
        if "contains" in rule:
            return all(t in self.args for t in rule["contains"])
        return True

    def default_script(self):
        if self.args in (["version"], ["--version"]):
            text = "Kestrion Agent {version}" if self.name == "kestrion-agent" else "{version}"
            return [{"out": text}]
        if self.name == "kestrion-agent" and self.args[:1] == ["run"]:
            return [{"agent": {}}]
        if "setup" in self.args:
            return [{"out": "[[2024-05-01T10:00:00.000000+00:00]] Preparing {name}"},
                    {"out": "[[2024-05-01T10:00:01.000000+00:00]] {name} is ready"}]
        return []

    def script(self):
        for rule in self.scenario.get("rules", []):
            if self.matches(rule):
                return rule.get("script", [])
        return self.default_script()

    def write_text(self, stream, step, key):
        text = self.fill(step[key])
        end = "\n" if step.get("newline", True) else ""
        for _ in range(int(step.get("repeat", 1))):
            stream.write(text + end)
            stream.flush()
            if step.get("delay"):
                time.sleep(step["delay"])

    def wait(self, path, present, timeout):
        deadline = time.time() + timeout
        path = os.path.join(self.cwd, self.fill(path))
        while os.path.exists(path) != present:
            if time.time() > deadline:
                return False
            time.sleep(0.05)
        return True

    def run_steps(self, steps):
        """Runs steps; returns an exit code once a step ends the program, else None."""
        for step in steps:
            if "out" in step:
                self.write_text(sys.stdout, step, "out")
            elif "err" in step:
                self.write_text(sys.stderr, step, "err")
            elif "sleep" in step:
                time.sleep(step["sleep"])
            elif "write" in step:
                path = os.path.join(self.cwd, self.fill(step["write"]))
                os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
                if "base64" in step:
                    import base64
                    with open(path, "wb") as f:
                        f.write(base64.b64decode(step["base64"]))
                else:
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(self.fill(step.get("text", "")))
            elif "tree" in step:
                self.write_tree(step["tree"])
            elif "wait_file" in step:
                if not self.wait(step["wait_file"], True, step.get("timeout", 30)):
                    return 124
            elif "wait_gone" in step:
                if not self.wait(step["wait_gone"], False, step.get("timeout", 30)):
                    return 124
            elif "spawn" in step:
                child = subprocess.Popen([self.fill(a) for a in step["spawn"]], stdin=subprocess.DEVNULL)
                self.children.append(child.pid)
                self.log({"event": "spawn", "child": child.pid})
            elif "stdin" in step:
                code = self.answer_stdin(step["stdin"], step.get("until"))
                if code is not None:
                    return code
            elif "read_arg" in step:
                self.read_arg(step["read_arg"])
            elif "agent" in step:
                return self.agent_loop(step["agent"].get("answers"))
            elif "mobile_session" in step:
                return self.mobile_session(step["mobile_session"])
            elif "exit" in step:
                return int(step["exit"])
        return None

    def write_tree(self, shape):
        tests, steps, name = int(shape.get("tests", 1)), int(shape.get("steps", 1)), shape.get("name", "Test")
        out = sys.stdout
        out.write(f"[[10:00:00]] [TOTAL-TESTS] {tests}\n")
        for t in range(tests):
            test = f"{name} {t}"
            buf = [f"[[10:00:00]] {test}::[START]\n"]
            for s in range(steps):
                buf.append(f"[[10:00:01]] {test}::Step {s}::[BEGIN]\n")
                buf.append(f"[[10:00:02]] {test}::Step {s}::[END]\n")
            buf.append(f"[[10:00:03]] {test}::[PASS]\n")
            out.write("".join(buf))
        out.flush()

    def read_arg(self, flag):
        path = self.args[self.args.index(flag) + 1] if flag in self.args[:-1] else ""
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except OSError:
            text = None
        self.log({"event": "read", "path": path, "text": text})

    def agent_loop(self, answers=None):
        import threading
        out = sys.stdout
        lock = threading.Lock()
        answers = list(answers or [])

        def say(text):
            with lock:
                out.write(text + "\n")
                out.flush()

        def event(record):
            say("[[kestrion-agent-event]] " + json.dumps(record))

        session = self.args[self.args.index("--test-session-id") + 1] if "--test-session-id" in self.args else ""
        say(f"INFO Started test session: {session}")
        for raw in sys.stdin:
            line = raw.rstrip("\r\n")
            self.stdin_lines.append(line)
            self.log({"event": "stdin", "line": line})
            if line.startswith("execute_test_scenario::"):
                scenario = json.loads(line[len("execute_test_scenario::"):])
                test_id = scenario.get("test_id", "")
                event({"event": "scenario_started", "scenario_id": test_id,
                       "step_count": len(scenario.get("test_steps") or [])})
                say(f"\u2705 Scenario {test_id} is running")
                if answers:
                    answer = answers.pop(0)

                    def later(test_id=test_id, answer=answer):
                        time.sleep(answer.get("delay", 0))
                        if answer.get("error"):
                            event({"event": "scenario_failed", "scenario_id": test_id, "label": test_id,
                                   "error": answer["error"]})
                        else:
                            event({"event": "scenario_ended", "scenario_id": test_id, "label": test_id})
                    threading.Thread(target=later, daemon=True).start()
                elif "fail" in test_id:
                    event({"event": "scenario_failed", "scenario_id": test_id, "label": test_id,
                           "error": "Element not found"})
                else:
                    event({"event": "scenario_ended", "scenario_id": test_id, "label": test_id})
                event({"event": "scenario_ended", "label": "undefined"})
                say("[[kestrion-agent-event]] {not json")
            elif line.startswith("force-stop-test::"):
                say("Stopping test " + line[len("force-stop-test::"):])
            elif line == "stop":
                event({"event": "session_ended"})
                return 0
        return 0

    def mobile_session(self, session):
        """A device picker session: announces a command file beside the run profile, prints
        state lines, and answers each command written to the file with the next state; ends once
        the file is removed."""
        flag = session.get("profile_arg", "--run-profile")
        profile = self.args[self.args.index(flag) + 1] if flag in self.args[:-1] else os.path.join(self.cwd, "x")
        path = os.path.join(os.path.dirname(profile), "qzp-mobile-commands.txt")
        with open(path, "w", encoding="utf-8"):
            pass
        out = sys.stdout

        def state(record):
            out.write("[[QZP Mobile State]] " + json.dumps(record) + "\n")
            out.flush()

        out.write("[[QZP Mobile Opened]]\n")
        out.write("[[QZP Mobile Recorder FILE]] " + path + "\n")
        out.flush()
        current = session.get("state", {})
        state(current)
        while True:
            if not os.path.exists(path):
                self.log({"event": "command-file-removed", "path": path})
                return 0
            try:
                with open(path, encoding="utf-8") as f:
                    text = f.read()
            except OSError:
                text = ""
            if text.strip():
                with open(path, "w", encoding="utf-8"):
                    pass
                self.log({"event": "command", "line": text.strip()})
                for answer in session.get("answers", []):
                    if re.search(answer["match"], text):
                        current = {**current, **answer.get("state", {})}
                        break
                state(current)
            time.sleep(0.05)

    def answer_stdin(self, answers, until):
        for raw in sys.stdin:
            line = raw.rstrip("\r\n")
            self.stdin_lines.append(line)
            self.log({"event": "stdin", "line": line})
            for answer in answers:
                if re.search(answer["match"], line):
                    code = self.run_steps(answer.get("script", []))
                    if code is not None:
                        return code
                    break
            if until and re.search(until, line):
                return None
        return None

    def main(self):
        self.log({"event": "start", "argv": self.args, "cwd": self.cwd})
        code = 0
        try:
            code = self.run_steps(self.script())
            code = 0 if code is None else code
        except BrokenPipeError:
            code = 141
        self.log({"event": "exit", "argv": self.args, "cwd": self.cwd, "code": code, "stdin": self.stdin_lines, "children": self.children})
        sys.stdout.flush()
        os._exit(code)


if __name__ == "__main__":
    Run().main()
