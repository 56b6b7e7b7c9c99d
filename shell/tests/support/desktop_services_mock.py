"""The desktop services of a session, faked for the notification tests.

Run inside dbus-run-session: starts python-dbusmock's notification_daemon template and a
file manager (org.freedesktop.FileManager1) whose ShowItems records its calls, then runs
PROGRAM with the session bus's address in PELICAN_TEST_SESSION_BUS, and ends with its
exit status once it has ended the mocks. Where dbusmock cannot be imported, PROGRAM runs
with the reason in PELICAN_TEST_SESSION_MISSING instead (its test then skips).

    dbus-run-session -- python3 desktop_services_mock.py PROGRAM [ARGUMENTS...]
"""
import os
import subprocess
import sys
import time


def run(program, environment):
    return subprocess.call(program, env=environment)


def main():
    program = sys.argv[1:]
    environment = dict(os.environ)
    try:
        import dbus
        import dbusmock  # noqa: F401 (the mocks below run it as a module)
    except ImportError as missing:
        environment['PELICAN_TEST_SESSION_MISSING'] = f'{sys.executable} cannot import {missing.name}'
        return run(program, environment)
    mocks = [
        subprocess.Popen([sys.executable, '-m', 'dbusmock', '--session', '-t', 'notification_daemon']),
        subprocess.Popen([sys.executable, '-m', 'dbusmock', '--session', 'org.freedesktop.FileManager1',
                          '/org/freedesktop/FileManager1', 'org.freedesktop.FileManager1']),
    ]
    try:
        bus = dbus.SessionBus()
        names = ['org.freedesktop.Notifications', 'org.freedesktop.FileManager1']
        # Each mock claims its name once it has started; a start that takes longer than
        # this has failed.
        deadline = time.monotonic() + 60
        while not all(bus.name_has_owner(name) for name in names):
            if time.monotonic() > deadline or any(mock.poll() is not None for mock in mocks):
                environment['PELICAN_TEST_SESSION_MISSING'] = 'the mock services did not start'
                return run(program, environment)
            time.sleep(0.05)
        files = bus.get_object('org.freedesktop.FileManager1', '/org/freedesktop/FileManager1')
        files.AddMethod('org.freedesktop.FileManager1', 'ShowItems', 'ass', '', '',
                        dbus_interface='org.freedesktop.DBus.Mock')
        environment['PELICAN_TEST_SESSION_BUS'] = os.environ['DBUS_SESSION_BUS_ADDRESS']
        return run(program, environment)
    finally:
        for mock in mocks:
            mock.terminate()
        for mock in mocks:
            mock.wait()


sys.exit(main())
