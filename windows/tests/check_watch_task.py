"""Checks the task definition the installer hands to schtasks.exe /Create /XML for "Varsel watch".

    check_watch_task.py TASK-XML INSTALL-FOLDER USER

INSTALL-FOLDER is the Windows path the installer was given, USER the installing user as
DOMAIN\\name. Wine keeps neither the trigger, the principal nor the action of a task it registers,
so this file, as the installer wrote it, is what shows them. Prints one line per fault; exit 1
when there is one."""
import sys
import xml.etree.ElementTree as ET

xml_path, folder, user = sys.argv[1:4]
ns = {"t": "http://schemas.microsoft.com/windows/2004/02/mit/task"}
faults = []

try:
    task = ET.parse(xml_path).getroot()
except ET.ParseError as e:
    print(f"FAIL: the task definition is not well-formed XML: {e}")
    sys.exit(1)


def text(parent, path):
    node = parent.find(path, ns) if parent is not None else None
    return None if node is None else (node.text or "")


def children(path):
    node = task.find(path, ns)
    return [] if node is None else list(node)


def expect(what, got, wanted):
    if got != wanted:
        faults.append(f"{what} is {got!r}, expected {wanted!r}")


if task.tag != "{%s}Task" % ns["t"]:
    faults.append(f"root element {task.tag}, expected Task of the Task Scheduler's namespace")

# Started at this user's logon, not anybody's, and not at any other time.
triggers = children("t:Triggers")
expect("the triggers", [t.tag.split("}")[1] for t in triggers], ["LogonTrigger"])
if triggers:
    expect("the logon trigger's user", text(triggers[0], "t:UserId"), user)
    if text(triggers[0], "t:Enabled") == "false":
        faults.append("the logon trigger is disabled")

# In the user's session with the user's own rights: never SYSTEM, never elevated.
principals = task.findall("t:Principals/t:Principal", ns)
expect("the number of principals", len(principals), 1)
if principals:
    p = principals[0]
    expect("the principal's user", text(p, "t:UserId"), user)
    expect("the principal's logon type", text(p, "t:LogonType"), "InteractiveToken")
    expect("the principal's run level", text(p, "t:RunLevel"), "LeastPrivilege")
    if p.find("t:GroupId", ns) is not None:
        faults.append("the principal names a group")

# The command line: the installed varsel-batch.exe, quoted (the folder holds spaces), and watch;
# started in the program's folder, as the Start-menu shortcut starts the window.
actions = children("t:Actions")
expect("the actions", [a.tag.split("}")[1] for a in actions], ["Exec"])
if actions:
    expect("the command", text(actions[0], "t:Command"), f'"{folder}\\varsel-batch.exe"')
    expect("the arguments", text(actions[0], "t:Arguments"), "watch")
    expect("the working folder", text(actions[0], "t:WorkingDirectory"), folder)

# It runs until stopped: no time limit, and a power cut (a UPS on battery) does not stop it.
settings = task.find("t:Settings", ns)
expect("the time limit", text(settings, "t:ExecutionTimeLimit"), "PT0S")
expect("DisallowStartIfOnBatteries", text(settings, "t:DisallowStartIfOnBatteries"), "false")
expect("StopIfGoingOnBatteries", text(settings, "t:StopIfGoingOnBatteries"), "false")
if text(settings, "t:Enabled") == "false":
    faults.append("the task is disabled")

for f in faults:
    print(f"FAIL: task «Varsel watch»: {f}")
sys.exit(1 if faults else 0)
