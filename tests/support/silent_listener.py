#!/usr/bin/python3
"""A server that never answers: listens on a Unix socket, accepts every connection and reads
whatever comes, and never writes a byte back. What a stopped or hung desktop service looks like
to its clients. Runs until it is killed.

Usage: silent_listener.py <socket path>
"""
import selectors
import socket
import sys

listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
listener.bind(sys.argv[1])
listener.listen(64)
selector = selectors.DefaultSelector()
selector.register(listener, selectors.EVENT_READ)
while True:
    for key, _ in selector.select():
        if key.fileobj is listener:
            connection, _ = listener.accept()
            selector.register(connection, selectors.EVENT_READ)
        elif not key.fileobj.recv(65536):
            selector.unregister(key.fileobj)
            key.fileobj.close()
