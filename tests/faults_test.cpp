// fault tests
