def validate(lib):
    pass
