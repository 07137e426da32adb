class ModelError(Exception):
    """A fault in a model file, reported as "file:line: message"."""

    def __init__(self, file, line, message):
        super().__init__(f"{file}:{line}: {message}")
        self.file = file
        self.line = line
        self.message = message
