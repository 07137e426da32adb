def parse_file(path, mod):
    raise NotImplementedError
